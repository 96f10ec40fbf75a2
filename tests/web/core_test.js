"use strict";
// The core in WebAssembly against the native tool, byte for byte, over
// every file given or in a folder given: the image and the text convert writes, what it prints on
// standard error (the findings and the memory report), and the data of the
// page preview --html writes, or of a file it refuses, every error the page
// lists.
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
// Bytes compared as bytes, shown as Latin-1 when they differ.
const latin1 = bytes => Buffer.from(bytes).toString("latin1");

// The data a page carries, named as the core names it: not at all.
function pageData(page) {
  const line = page.split("\n").find(l => l.startsWith("const vistalumeData = "));
  return line.slice("const vistalumeData = ".length, -1).replace(/^\{"name":"(\\.|[^"\\])*",/, '{"name":"",');
}

// The errors of a file that convert refuses, as the page lists them: each
// by its line and column, worded as convert words it but for the file, which
// the page shows alone; a hint only where convert prints it.
function listed(stderr, file) {
  return stderr.split("\n").filter(line => line && !line.startsWith("hint: ")).map(said => {
    const [, line, column, kind, message] =
      (said.startsWith(file + ":") && said.slice(file.length).match(/^:(\d+)(?::(\d+))?: (\w+): (.*)$/)) || [];
    return line ? {line: Number(line), column: Number(column ?? 0), text: `${kind}: line ${line}: ${message}`}
      : {line: 0, column: 0, text: said};
  });
}

require(path.resolve(coreJs))(fs.readFileSync(wasm)).then(core => {
  fs.mkdirSync(scratch, {recursive: true});
  const image = path.join(scratch, "out.bin"), text = path.join(scratch, "out.conf");
  const page = path.join(scratch, "out.html");
  for (const file of files) {
    for (const out of [image, text, page]) fs.rmSync(out, {force: true});
    const bytes = fs.readFileSync(file);
    core.name(file);
    const converted = run("convert", file, image);
    assert.strictEqual(latin1(core.raw("messages", bytes)), converted.stderr, `${file}: messages`);
    assert.strictEqual(latin1(core.raw("image", bytes)), latin1(read(image)), `${file}: image`);
    run("convert", file, text);
    assert.strictEqual(latin1(core.raw("text", bytes)), latin1(read(text)), `${file}: text`);
    const report = converted.stderr.split("\n").filter(l => /^(SRAM|EEPROM):/.test(l)).map(l => l + "\n").join("");
    assert.strictEqual(latin1(core.raw("report", bytes)), report, `${file}: memory report`);
    // preview --html writes no page of a file it refuses.
    if (run("preview", file, "--html", page).status === 0) {
      const data = pageData(latin1(read(page)));
      assert.strictEqual(latin1(core.raw("page", bytes, 2)), data, `${file}: page data`);
      const findings = data.slice(data.indexOf('"errors":'), data.indexOf(',"memory":'));
      assert.strictEqual(latin1(core.raw("problems", bytes)), `{${findings}}`, `${file}: problems`);
    } else if (converted.status !== 0) {
      const problems = JSON.parse(latin1(core.raw("problems", bytes)));
      assert.deepStrictEqual(problems.errors, listed(converted.stderr, file), `${file}: errors listed`);
    }
  }
  assert.ok(files.length > 0, "no file to compare");
  console.log(`${files.length} files alike in the core and the tool`);
}).catch(failure => {
  console.error(failure.message ?? failure);
  process.exit(1);
});
