"use strict";
// The core in WebAssembly (web_entry.cc, web_device.cc) with what it asks
// of WASI and of the page. It opens no file: what it writes on standard
// output and error goes to host.write(fd, text), the rest is refused. Loads
// in the page as a script and in Node as a module.
//
// The device's calls reach host.usb, whose functions answer with promises
// (WebUSB's): the core waits for them through JSPI (WebAssembly.Suspending
// and WebAssembly.promising). Where JSPI or host.usb is missing (Node), the
// core loads all the same, without the device.
async function vistalumeCore(wasm, host = {}) {
  const kBadDescriptor = 8;
  const kNoSystem = 52;
  const jspi = typeof WebAssembly.Suspending === "function" && typeof WebAssembly.promising === "function";
  const usb = jspi ? host.usb : null;
  let memory = null;
  let named = "-";  // the file's name, as messages name it
  let message = "";  // why the device's last call failed
  const bytesAt = (pointer, size) => new Uint8Array(memory.buffer, pointer, size);
  const textAt = (pointer, size) => new TextDecoder().decode(bytesAt(pointer, size));
  const fd_write = (fd, iovs, count, written) => {
    const view = new DataView(memory.buffer);
    let total = 0, text = "";
    for (let k = 0; k < count; ++k) {
      const size = view.getUint32(iovs + k * 8 + 4, true);
      text += textAt(view.getUint32(iovs + k * 8, true), size);
      total += size;
    }
    host.write?.(fd, text);
    view.setUint32(written, total, true);
    return 0;
  };
  const clock_time_get = (id, precision, out) => {
    const now = id === 0 ? Date.now() : performance.now();
    new DataView(memory.buffer).setBigUint64(out, BigInt(Math.round(now * 1e6)), true);
    return 0;
  };
  const wasi = {fd_write, clock_time_get, fd_close: () => kBadDescriptor, fd_seek: () => kBadDescriptor,
    fd_fdstat_get: () => kBadDescriptor};

  // A text into the core's buffer: its length, as much as fits.
  const writeText = (text, pointer, capacity) => {
    const bytes = new TextEncoder().encode(text).slice(0, capacity);
    bytesAt(pointer, bytes.length).set(bytes);
    return bytes.length;
  };
  // A failed call as the core takes it: -kind, the message kept for it.
  const failed = error => {
    message = String(error?.message ?? error);
    return -(error?.kind ?? 1);
  };
  const suspending = fn => (usb ? new WebAssembly.Suspending(fn) : () => { throw new Error("no device here"); });
  const device = {
    attached: () => (usb ? usb.attached() : -1),
    serial: (pointer, capacity) => {
      const serial = usb?.serial();
      return serial == null ? -1 : writeText(serial, pointer, capacity);
    },
    message: (pointer, capacity) => writeText(message, pointer, capacity),
    open: suspending(async (vid, pid, timeout) => {
      try {
        await usb.open(vid, pid, timeout);
        return 0;
      } catch (error) {
        return failed(error);
      }
    }),
    out: suspending(async (request, value, index, pointer, size) => {
      try {
        return await usb.out(request, value, index, bytesAt(pointer, size).slice());
      } catch (error) {
        return failed(error);
      }
    }),
    in: suspending(async (request, value, index, pointer, size) => {
      try {
        const bytes = await usb.in(request, value, index, size);
        // The memory may have grown while the core waited: a view made now.
        bytesAt(pointer, Math.min(size, bytes.length)).set(bytes.subarray(0, size));
        return bytes.length;
      } catch (error) {
        return failed(error);
      }
    }),
    pause: suspending(ms => new Promise(resolve => setTimeout(resolve, ms))),
  };
  const keep = {
    has: (who, whoSize, kind, kindSize) => (host.keep?.has(textAt(who, whoSize), textAt(kind, kindSize)) ? 1 : 0),
    put: (name, nameSize, who, whoSize, bytes, size) =>
      (host.keep?.put(textAt(name, nameSize), textAt(who, whoSize), bytesAt(bytes, size).slice()) ? 0 : -1),
  };
  const system = {system: () => host.system?.() ?? 0};
  const {instance} = await WebAssembly.instantiate(wasm,
    {wasi_snapshot_preview1: wasi, usb: device, keep, host: system});
  const core = instance.exports;
  memory = core.memory;
  core._initialize();

  const setName = () => {
    const fileName = new TextEncoder().encode(named);
    bytesAt(core.vl_name(fileName.length), fileName.length).set(fileName);
  };
  const setInput = input => {
    const bytes = typeof input === "string" ? new TextEncoder().encode(input) : input;
    bytesAt(core.vl_input(bytes.length), bytes.length).set(bytes);
  };
  // Hands the core a file's bytes (a string is taken as UTF-8), calls it,
  // and copies what it answers before the next call replaces it.
  const call = (name, input, ...rest) => {
    setName();
    setInput(input);
    const size = core[name](...rest);
    return bytesAt(core.vl_output(), size).slice();
  };
  const text = bytes => new TextDecoder().decode(bytes);
  // A device call, one at a time: whether it was done, and its output.
  const promised = usb ? Object.fromEntries(["vl_store", "vl_save_config", "vl_update", "vl_identify"]
    .map(name => [name, WebAssembly.promising(core[name])])) : null;
  const deviceCall = async (name, input, ...rest) => {
    setName();
    setInput(input ?? "");
    const status = await promised[name](...rest);
    return {done: status === 0, output: text(bytesAt(core.vl_output(), core.vl_output_size()).slice())};
  };
  return {
    // The name of the file that the next calls read.
    name: fileName => { named = fileName; },
    // Any answer's bytes as the core gives them: "image", "text", "opened",
    // "report", "messages", "problems" or "page".
    raw: (kind, input, ...rest) => call("vl_" + kind, input, ...rest),
    image: input => call("vl_image", input),
    text: input => text(call("vl_text", input)),
    opened: input => text(call("vl_opened", input)),
    report: input => text(call("vl_report", input)),
    messages: input => text(call("vl_messages", input)),
    // JSON, as the tool writes it.
    problems: input => text(call("vl_problems", input)),
    page: (input, scale) => text(call("vl_page", input, scale)),
    // The device, where the browser gives it (null elsewhere): what the
    // tool's configure, save config, update and font-update do.
    device: promised && {
      store: (source, strict, backingUp) => deviceCall("vl_store", source, strict ? 1 : 0, backingUp ? 1 : 0),
      saveConfig: () => deviceCall("vl_save_config"),
      update: (bytes, font, backingUp) => deviceCall("vl_update", bytes, font ? 1 : 0, backingUp ? 1 : 0),
      identify: () => deviceCall("vl_identify"),
    },
  };
}
if (typeof module !== "undefined") module.exports = vistalumeCore;
