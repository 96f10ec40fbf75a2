"use strict";
// The device panel: WebUSB beneath the core's protocol. The core decides
// everything a command does (device.h, session.h, store.h, install.h); this
// script only opens and claims the device, follows it as it leaves and
// arrives, moves the bytes, keeps what a command replaced, and draws what
// the core prints. vistalumeDevice(editor) gives the host the core is
// loaded with, and ready(core) once it is.
function vistalumeDevice(editor) {
  const $ = id => document.getElementById(id);
  const kFirmware = {vendorId: 0x1D50, productId: 0x6100};
  const kBootloader = {vendorId: 0x16C0, productId: 0x05DC};
  const kBackups = "vistalume-backups";
  // How long the bootloader may be missing before the page asks for it.
  const kGrantPause = 1500;
  // UsbError::Kind, as the core numbers them.
  const kFailed = 1, kTimedOut = 2, kDenied = 3, kRefused = 4, kGone = 5;
  const kButtons = ["store", "save-config", "update", "font-update"];

  let core = null;
  let current = null;  // the USBDevice the page works with
  let arrivals = 0;  // its address: new each time it arrives
  let timeout = 5000;
  let busy = false;
  let pending = Promise.resolve();
  let shown = null;  // what the device shows, once the command is done
  let grantTimer = 0;
  let finished = "";  // standard error's lines done
  let line = "";  // and the one being drawn

  const matches = (device, ids) => device.vendorId === ids.vendorId && device.productId === ids.productId;
  const ours = device => matches(device, kFirmware) || matches(device, kBootloader);
  const usbError = (kind, message) => Object.assign(new Error(message), {kind});
  const log = $("device-log");

  // What the core writes on standard error, drawn as a terminal would: a
  // carriage return redraws the line, whose share done moves the bar. What
  // it writes on standard output is the firmware it leaves running.
  function write(fd, text) {
    if (fd === 1) {
      shown = text.trim();
      return;
    }
    for (const part of text.split(/(\r|\n)/)) {
      if (part === "\r") {
        line = "";
      } else if (part === "\n") {
        finished += line + "\n";
        line = "";
      } else {
        line += part;
      }
    }
    const share = /\|\s*(\d+)%/.exec(line);
    if (share) $("progress").value = Number(share[1]);
    log.textContent = finished + line;
    log.scrollTop = log.scrollHeight;
  }

  const system = () => {
    const platform = (navigator.userAgentData?.platform ?? navigator.platform ?? "").toLowerCase();
    return platform.includes("win") ? 1 : platform.includes("linux") ? 2 : 0;
  };

  function setCurrent(device) {
    current = device;
    arrivals += 1;
    clearTimeout(grantTimer);
    $("connect-bootloader").hidden = true;
  }

  // Bytes of a transfer's answer, or why there are none.
  async function transfer(start) {
    let timer = 0;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(usbError(kTimedOut, "could not send usb control message: Operation timed out")),
        timeout);
    });
    try {
      const result = await Promise.race([start(), late]);
      if (result.status === "stall") throw usbError(kRefused, "could not send usb control message: Pipe error");
      if (result.status !== "ok") throw usbError(kFailed, "could not send usb control message: " + result.status);
      return result;
    } catch (error) {
      if (error.kind) throw error;
      const gone = !current || ["NotFoundError", "AbortError"].includes(error.name);
      // The browser tells the transfer before its disconnect event: the
      // core's next look at the bus must not find the device still there.
      if (gone) current = null;
      throw usbError(gone ? kGone : kFailed, "could not send usb control message: " + error.message);
    } finally {
      clearTimeout(timer);
    }
  }

  const setup = (request, value, index) => ({requestType: "vendor", recipient: "device", request, value, index});

  const usb = {
    attached: () => (current ? arrivals * 2 + (matches(current, kBootloader) ? 1 : 0) : -1),
    serial: () => current?.serialNumber ?? null,
    async open(vendorId, productId, timeoutMs) {
      if (!current || !matches(current, {vendorId, productId})) {
        throw usbError(kGone, "could not open usb device: it is not connected");
      }
      timeout = timeoutMs;
      try {
        if (!current.opened) await current.open();
        if (current.configuration === null) await current.selectConfiguration(1);
        if (!current.configuration.interfaces[0].claimed) await current.claimInterface(0);
      } catch (error) {
        throw usbError(current ? kDenied : kGone, "could not open usb device: " + error.message);
      }
    },
    out: async (request, value, index, bytes) =>
      (await transfer(() => current.controlTransferOut(setup(request, value, index), bytes))).bytesWritten,
    async in(request, value, index, length) {
      const {data} = await transfer(() => current.controlTransferIn(setup(request, value, index), length));
      return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    },
  };

  // What a store or an update replaced: in the browser's storage with the
  // device's serial number and the time, and offered as a download.
  function backups() {
    try {
      return JSON.parse(localStorage.getItem(kBackups)) ?? [];
    } catch {
      return [];
    }
  }

  function offer({name, who, time, data}) {
    const bytes = Uint8Array.from(atob(data), c => c.charCodeAt(0));
    const url = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
    const link = Object.assign(document.createElement("a"), {href: url, download: name, textContent: name});
    link.title = `kept from ${who} at ${new Date(time).toLocaleString()}`;
    $("backups").prepend(link);
  }

  const keep = {
    has: (who, kind) => backups().some(kept => kept.who === who && kept.kind === kind),
    put(name, who, bytes) {
      const kind = /-([a-z]+)\.[a-z]+$/.exec(name)?.[1] ?? "";
      const kept = {name, who, kind, time: Date.now(), data: btoa(Array.from(bytes, b => String.fromCharCode(b)).join(""))};
      offer(kept);
      try {
        localStorage.setItem(kBackups, JSON.stringify([...backups(), kept]));
        return true;
      } catch {
        // Offered all the same; the browser would not keep it.
        return false;
      }
    },
  };

  // Usable once a device was connected: a click while it restarts waits
  // for the command before it, after which it is back.
  function enable() {
    const usable = Boolean(core?.device) && arrivals > 0;
    for (const id of kButtons) $(id).disabled = !usable;
  }

  // The device's state as the core reads it: its identification, or
  // "bootloader".
  async function identify() {
    if (!current || !core?.device || busy) return;
    await run(async () => {
      const result = await core.device.identify();
      if (result.done) shown = result.output;
      return result;
    });
  }

  // One command at a time: a click while one runs waits its turn. The
  // device is closed after each, since an open device costs the browser a
  // busy loop on some systems. What the device shows is drawn once the
  // command is done.
  async function perform(command) {
    busy = true;
    shown = null;
    document.body.dataset.device = "busy";
    let result = {done: false, output: ""};
    try {
      result = await command();
    } finally {
      if (current?.opened) await current.close().catch(() => {});
      busy = false;
      document.body.dataset.device = result.done ? "done" : "failed";
      if (shown !== null) $("device").textContent = shown;
    }
    return result;
  }

  function run(command) {
    const next = pending.then(() => perform(command));
    pending = next.catch(() => {});
    return next;
  }

  function clearLog() {
    log.textContent = "";
    finished = line = "";
    $("progress").value = 0;
  }

  async function connect() {
    if (!navigator.usb) return;
    const granted = (await navigator.usb.getDevices()).filter(ours);
    let device = granted[0];
    if (!device) {
      try {
        device = await navigator.usb.requestDevice({filters: [kFirmware, kBootloader]});
      } catch {
        return;  // the chooser closed without a choice
      }
    }
    setCurrent(device);
    enable();
    await identify();
  }

  // The bootloader (which has no serial number) needs a grant of its own:
  // asked for when it has not come within a moment of the firmware leaving.
  async function allowBootloader() {
    try {
      setCurrent(await navigator.usb.requestDevice({filters: [kBootloader]}));
    } catch {
      $("connect-bootloader").hidden = false;
    }
  }

  function follow() {
    navigator.usb.addEventListener("connect", ({device}) => {
      if (!ours(device)) return;
      setCurrent(device);
      enable();
      if (!busy) identify();
    });
    navigator.usb.addEventListener("disconnect", ({device}) => {
      // Gone already where a transfer found it gone.
      if (!ours(device) || (current && device !== current)) return;
      current = null;
      $("device").textContent = "left; waiting for it to come back";
      enable();
      if (busy) {
        grantTimer = setTimeout(() => {
          if (!current) $("connect-bootloader").hidden = false;
        }, kGrantPause);
      }
    });
  }

  const fileBytes = async input => {
    const file = input.files[0];
    return file ? {name: file.name, bytes: new Uint8Array(await file.arrayBuffer())} : null;
  };

  async function update(inputId, font) {
    const file = await fileBytes($(inputId));
    await run(async () => {
      clearLog();
      if (!file) {
        write(2, `error: choose a ${font ? "font" : "firmware"} file first\n`);
        return {done: false, output: ""};
      }
      core.name(file.name);
      return core.device.update(file.bytes, font, $("backup").checked);
    });
  }

  function wire() {
    $("connect").addEventListener("click", connect);
    $("connect-bootloader").addEventListener("click", allowBootloader);
    $("store").addEventListener("click", () => run(() => {
      clearLog();
      core.name(editor.name());
      return core.device.store(editor.text(), $("strict").checked, $("backup").checked);
    }));
    $("save-config").addEventListener("click", async () => {
      const result = await run(() => {
        clearLog();
        return core.device.saveConfig();
      });
      if (result.done) editor.replace(result.output, "device.conf");
    });
    $("update").addEventListener("click", () => update("firmware", false));
    $("font-update").addEventListener("click", () => update("font", true));
  }

  // Where the page cannot reach the device, why, and what would.
  function unavailable() {
    if (!navigator.usb) {
      return "This browser has no WebUSB: storing from the page works in Chromium, Chrome, Edge and Opera, not in Firefox or Safari.";
    }
    if (!core.device) return "This browser's WebAssembly cannot wait for WebUSB (JSPI): update it to store from the page.";
    return "";
  }

  wire();
  backups().forEach(offer);
  enable();
  return {
    host: {write, usb, keep, system},
    ready(loaded) {
      core = loaded;
      const why = unavailable();
      if (why) {
        $("device").textContent = why;
        $("connect").disabled = true;
        return;
      }
      follow();
      navigator.usb.getDevices().then(devices => {
        const device = devices.find(ours);
        if (!device) return;
        setCurrent(device);
        enable();
        identify();
      });
    },
  };
}
