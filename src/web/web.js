"use strict";
// The editor of the web page: the text with its lines numbered, the
// language highlighted and the findings marked; the screens redrawn through
// the preview page's script (vistalumePreview) from what the core makes of
// the text; files opened and saved; the text kept in the browser.
(() => {
  const web = vistalumeWeb;
  const kStore = "vistalume-web";
  const kPause = 150;  // ms after the last keystroke
  const kKeywords = ["timeout", "sample", "when", "write", "clear", "screen", "control", "manual", "notify", "always"];
  const $ = id => document.getElementById(id);
  const source = $("source"), highlight = $("highlight"), lines = $("lines");
  const testing = new URLSearchParams(location.hash.slice(1));

  let core = null;
  let name = web.name;
  let findings = vistalumeData;  // what the last drawing listed
  let opened = web.text;  // the text as last opened, to ask before it is lost
  let timer = 0;

  // Which page's file the kept text was edited from: a page made with
  // another file opens with that one.
  const origin = web.name + "\n" + web.text;

  const escaped = text => text.replace(/[&<>"]/g, c => ({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"}[c]));

  // Words the text defines as symbols ("NAME = ..."), which it then uses.
  const symbols = text => new Set([...text.matchAll(/^\s*([^\s"#=]+)\s*=/gm)].map(m => m[1]));

  function wordClass(word, defined) {
    if (defined.has(word)) return "symbol";
    if (/^[-+]?(0x[0-9a-f]+|0b[01]+|\d+)$/i.test(word)) return "number";
    if (kKeywords.some(keyword => word.startsWith(keyword))) return "keyword";
    return "";
  }

  // Where in a line (in UTF-16 units, as strings count) the byte column of
  // a finding falls: the tool counts bytes of UTF-8, as editors do.
  function atColumn(line, column) {
    let at = 0, bytes = 0;
    for (const character of line) {
      if (!(bytes < column - 1)) break;
      bytes += new TextEncoder().encode(character).length;
      at += character.length;
    }
    return at;
  }

  // A finding's mark on the word it names, with its messages on hover.
  const marked = (kind, texts, html) => `<span class="${kind} at" title="${escaped(texts.join("\n"))}">${html}</span>`;

  // A line as spans: texts in quotes (a "#" in one is part of it), a
  // comment to the line's end, words and the "=" of a definition; the word
  // each finding's column names marked, and a finding past the line's end
  // marked there.
  function paintLine(line, defined, places) {
    let html = "";
    for (const match of line.matchAll(/("[^"]*"?)|(#.*)|([^\s"#=]+)|\s+|=/g)) {
      const [token, text, comment, word] = match;
      const kind = text ? "string" : comment ? "comment" : word ? wordClass(word, defined) : token === "=" ? "symbol" : "";
      const painted = kind ? `<span class="${kind}">${escaped(token)}</span>` : escaped(token);
      const here = places.filter(place => place.at >= match.index && place.at < match.index + token.length);
      html += here.length ? marked(worst(here), here.map(place => place.text), painted) : painted;
    }
    const after = places.filter(place => place.at >= line.length);
    return html + (after.length ? marked(worst(after), after.map(place => place.text), " ") : "");
  }

  const worst = places => (places.some(place => place.kind === "error") ? "error" : "warning");

  // The findings by line: every message, and where its column names a word.
  function marks() {
    const byLine = new Map();
    const add = kind => ({line, column, text}) => {
      if (line < 1) return;
      const mark = byLine.get(line) ?? {places: [], texts: []};
      mark.texts.push(text);
      mark.places.push({kind, column, text});
      byLine.set(line, mark);
    };
    findings.errors.forEach(add("error"));
    findings.warnings.forEach(add("warning"));
    return byLine;
  }

  function paintText() {
    const text = source.value, defined = symbols(text), byLine = marks();
    const textLines = text.split("\n");
    highlight.innerHTML = textLines.map((line, k) => {
      const mark = byLine.get(k + 1);
      if (!mark) return paintLine(line, defined, []);
      const places = mark.places.filter(place => place.column > 0)
        .map(place => ({...place, at: atColumn(line, place.column)}));
      return `<span class="${worst(mark.places)}" title="${escaped(mark.texts.join("\n"))}">` +
        `${paintLine(line, defined, places) || " "}</span>`;
    }).join("\n") + "\n";
    lines.innerHTML = textLines.map((line, k) => {
      const mark = byLine.get(k + 1);
      return mark ? `<span class="${worst(mark.places)}" title="${escaped(mark.texts.join("\n"))}">${k + 1}</span>` : k + 1;
    }).join("\n");
  }

  // The text lies under the field typed into, which takes the pointer: a
  // finding's message shows on hover as the field's own title.
  function showFindingAt(event) {
    const under = document.elementsFromPoint(event.clientX, event.clientY)
      .find(element => highlight.contains(element) && element.title);
    source.title = under?.title ?? "";
  }

  function showCaret() {
    const before = source.value.slice(0, source.selectionStart).split("\n");
    $("caret").textContent = `line ${before.length}, column ${before[before.length - 1].length + 1}`;
  }

  function keep() {
    try {
      localStorage.setItem(kStore, JSON.stringify({origin, name, text: source.value}));
    } catch {
      // Storage refused (a private window, a browser's setting for files): the page works without it.
    }
  }

  function kept() {
    try {
      const saved = JSON.parse(localStorage.getItem(kStore));
      return saved && saved.origin === origin && typeof saved.text === "string" ? saved : null;
    } catch {
      return null;
    }
  }

  function redraw() {
    clearTimeout(timer);
    if (!core) return;
    const data = JSON.parse(core.page(source.value, web.scale));
    data.name = name;
    findings = data;
    vistalumePreview(data);
    paintText();
    $("download-image").disabled = data.errors.length > 0;
    document.body.dataset.drawn = data.version;
  }

  function replaceText(text, newName) {
    source.value = text;
    name = newName;
    opened = text;
    paintText();
    showCaret();
    redraw();
    keep();
  }

  // Whether the text in the editor may go: unchanged since it was opened,
  // empty, or the user says so.
  const mayReplace = question => source.value === opened || source.value === "" || confirm(question);

  const stem = () => name.replace(/\.[^.]*$/, "") || "vistalume";

  function download(bytes, fileName, type) {
    // A test reads the bytes from the page: a headless browser's download
    // would never end.
    if (testing.has("type")) {
      document.body.dataset.download = Array.from(bytes, b => b.toString(16).padStart(2, "0")).join("");
      return;
    }
    const url = URL.createObjectURL(new Blob([bytes], {type}));
    const link = Object.assign(document.createElement("a"), {href: url, download: fileName});
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  async function open(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    core.name(file.name);
    const text = core.opened(bytes);
    // Firmware, or an image that cannot be read: why, as convert says it.
    if (text === "" && bytes.length > 0) {
      alert(core.messages(bytes));
      return;
    }
    if (mayReplace(`Open ${file.name}? The text in the editor will be lost.`)) replaceText(text, file.name);
  }

  function wire() {
    source.addEventListener("input", () => {
      paintText();
      showCaret();
      keep();
      clearTimeout(timer);
      timer = setTimeout(redraw, kPause);
    });
    for (const event of ["keyup", "click", "select", "focus"]) source.addEventListener(event, showCaret);
    source.addEventListener("mousemove", showFindingAt);
    $("new").addEventListener("click", () => {
      if (confirm("Start a new, empty configuration? The text in the editor will be lost.")) replaceText("", "");
    });
    $("open").addEventListener("change", event => {
      if (core && event.target.files.length) open(event.target.files[0]);
      event.target.value = "";
    });
    $("download-text").addEventListener("click", () => {
      download(new TextEncoder().encode(source.value), stem() + ".conf", "text/plain");
      opened = source.value;
    });
    $("download-image").addEventListener("click", () => {
      const image = core?.image(source.value);
      if (image?.length) download(image, stem() + ".bin", "application/octet-stream");
    });
    for (const example of web.examples) {
      const button = Object.assign(document.createElement("button"), {type: "button", textContent: example.name});
      button.addEventListener("click", () => {
        if (mayReplace(`Open the example ${example.name}? The text in the editor will be lost.`)) {
          replaceText(example.text, example.name);
        }
      });
      $("examples").append(button);
    }
    // A finding listed under the screens takes the caret to its line, and
    // to the word it names where it names one.
    $("problems").addEventListener("click", event => {
      const item = event.target.closest("li");
      const line = Number(item?.dataset.line), column = Number(item?.dataset.column);
      if (!(line > 0)) return;
      const textLines = source.value.split("\n");
      const at = textLines.slice(0, line - 1).reduce((sum, text) => sum + text.length + 1, 0) +
        atColumn(textLines[line - 1] ?? "", column);
      source.focus();
      source.setSelectionRange(at, at);
      showCaret();
    });
  }

  // A test's typing: "type=TEXT" in the fragment, typed once the core is
  // ready; "download" then saves the image.
  function typeAsked() {
    if (!testing.has("type")) return;
    source.value = testing.get("type");
    source.dispatchEvent(new Event("input"));
    setTimeout(() => {
      if (testing.has("download")) $("download-image").click();
      document.body.dataset.resources = performance.getEntriesByType("resource").length;
      document.body.dataset.typed = "yes";
    }, kPause * 2);
  }

  const saved = kept();
  const first = web.examples[0] ?? {name: "", text: ""};
  const start = saved ?? (web.name || web.text ? web : first);
  source.value = start.text;
  name = start.name;
  opened = saved ? web.text : start.text;
  wire();
  paintText();
  $("download-image").disabled = true;
  const wasm = Uint8Array.from(atob(web.wasm), c => c.charCodeAt(0));
  vistalumeCore(wasm).then(ready => {
    core = ready;
    redraw();
    document.body.dataset.core = "ready";
    typeAsked();
  }, failure => {
    document.body.dataset.core = "failed";
    $("caret").textContent = "This browser could not start the page's WebAssembly: " + failure;
  });
})();
