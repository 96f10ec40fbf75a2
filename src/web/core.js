"use strict";
// The core in WebAssembly (web_entry.cc) with what it asks of WASI: it
// prints nothing the page needs and opens no file, so writes are counted as
// done and the rest refused. Loads in the page as a script and in Node as a
// module.
async function vistalumeCore(wasm) {
  const kBadDescriptor = 8;
  let memory = null;
  let named = "-";  // the file's name, as messages name it
  const fd_write = (fd, iovs, count, written) => {
    const view = new DataView(memory.buffer);
    let total = 0;
    for (let k = 0; k < count; ++k) total += view.getUint32(iovs + k * 8 + 4, true);
    view.setUint32(written, total, true);
    return 0;
  };
  const wasi = {fd_write, fd_close: () => kBadDescriptor, fd_seek: () => kBadDescriptor};
  const {instance} = await WebAssembly.instantiate(wasm, {wasi_snapshot_preview1: wasi});
  const core = instance.exports;
  memory = core.memory;
  core._initialize();

  // Hands the core a file's bytes (a string is taken as UTF-8), calls it,
  // and copies what it answers before the next call replaces it.
  const call = (name, input, ...rest) => {
    const fileName = new TextEncoder().encode(named);
    new Uint8Array(memory.buffer, core.vl_name(fileName.length), fileName.length).set(fileName);
    const bytes = typeof input === "string" ? new TextEncoder().encode(input) : input;
    new Uint8Array(memory.buffer, core.vl_input(bytes.length), bytes.length).set(bytes);
    const size = core[name](...rest);
    return new Uint8Array(memory.buffer, core.vl_output(), size).slice();
  };
  const text = bytes => new TextDecoder().decode(bytes);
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
  };
}
if (typeof module !== "undefined") module.exports = vistalumeCore;
