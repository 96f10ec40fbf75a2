"use strict";
// The core in WebAssembly against the native tool, byte for byte, over
// every file given or in a folder given: the image and the text convert writes, what it prints on
// standard error (the findings and the memory report), and the data of the
// page preview --html writes.
//   node core_test.js CORE_JS WASM TOOL SCRATCH FILE|FOLDER...
const fs = require("fs");
const path = require("path");
const {spawnSync} = require("child_process");
const assert = require("assert");

const [coreJs, wasm, tool, scratch, ...named] = process.argv.slice(2);

const within = file => fs.statSync(file).isDirectory()
  ? fs.readdirSync(file).sort().flatMap(entry => within(path.join(file, entry))) : [file];
const files = named.flatMap(within);

function run(...args) {
  const result = spawnSync(tool, args, {encoding: "buffer"});
  return {status: result.status, stderr: result.stderr.toString("latin1")};
}

const read = file => (fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0));
const latin1 = bytes => Buffer.from(bytes).toString("latin1");

// The data a page carries, named as the core names it: not at all.
function pageData(page) {
  const line = page.split("\n").find(l => l.startsWith("const vistalumeData = "));
  return line.slice("const vistalumeData = ".length, -1).replace(/^\{"name":"(\\.|[^"\\])*",/, '{"name":"",');
}

// What convert refuses as firmware before reading a configuration: a check
// of the command line's, which the page leaves out.
const refusedAsFirmware = messages => /is Intel HEX firmware|firmware is installed with/.test(messages);

require(path.resolve(coreJs))(fs.readFileSync(wasm)).then(core => {
  fs.mkdirSync(scratch, {recursive: true});
  const image = path.join(scratch, "out.bin"), text = path.join(scratch, "out.conf");
  const page = path.join(scratch, "out.html");
  let compared = 0;
  for (const file of files) {
    for (const out of [image, text, page]) fs.rmSync(out, {force: true});
    const bytes = fs.readFileSync(file);
    const converted = run("convert", file, image);
    if (refusedAsFirmware(converted.stderr)) {
      assert.strictEqual(core.image(bytes).length, 0, `${file}: firmware read as a configuration`);
      console.log(`${file}: firmware, refused by convert alone`);
      continue;
    }
    assert.strictEqual(core.messages(bytes), converted.stderr, `${file}: messages`);
    assert.strictEqual(latin1(core.image(bytes)), latin1(read(image)), `${file}: image`);
    run("convert", file, text);
    assert.strictEqual(core.text(bytes), read(text).toString(), `${file}: text`);
    const report = converted.stderr.split("\n").filter(l => /^(SRAM|EEPROM):/.test(l)).map(l => l + "\n").join("");
    assert.strictEqual(core.report(bytes), report, `${file}: memory report`);
    // preview --html writes no page of a file it refuses.
    if (run("preview", file, "--html", page).status === 0) {
      assert.strictEqual(core.page(bytes, 2), pageData(read(page).toString()), `${file}: page data`);
    }
    ++compared;
  }
  assert.ok(compared > 0, "no file compared");
  console.log(`${compared} of ${files.length} files alike in the core and the tool`);
}).catch(failure => {
  console.error(failure.message ?? failure);
  process.exit(1);
});
