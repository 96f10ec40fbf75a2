"use strict";
(() => {
  const kRowBytes = 52, kRows = 30, kGlyphBytes = 8;
  const kWidth = kRowBytes * 8, kScreenHeight = kRows * 8;
  const shot = /(^|&)shot(&|$)/.test(location.hash.slice(1));
  let data = vistalumeData;
  const chosen = new Map();  // "SCREEN.SAMPLE" -> list, as toggled or named in the fragment

  const binary = (value, digits) => value.toString(2).padStart(Math.max(digits, 1), "0");
  const key = (screen, k) => screen.screen + "." + k;

  function readFragment() {
    for (const part of location.hash.slice(1).split("&")) {
      const m = /^s(\d+)\.(\d+)=([01]{1,8})$/.exec(part);
      if (m) chosen.set(m[1] + "." + m[2], parseInt(m[3], 2));
    }
  }

  function writeFragment() {
    const parts = location.hash.slice(1).split("&").filter(part => part && !/^s\d+\.\d+=/.test(part));
    for (const screen of data.screens) {
      screen.samples.forEach((sample, k) => {
        if (chosen.has(key(screen, k))) parts.push(`s${key(screen, k)}=${binary(choice(screen, k), sample.pins.length)}`);
      });
    }
    history.replaceState(null, "", "#" + parts.join("&"));
    document.body.dataset.states = location.hash;
  }

  function choice(screen, k) {
    const list = chosen.get(key(screen, k));
    return list !== undefined && list < screen.samples[k].lists.length ? list : screen.choice[k];
  }

  // The cells as the device keeps them: the screen's runs, then the chosen
  // list's runs of each sample in order. -1 blank, -2 the device's, else a byte.
  function compose(screen) {
    const cells = new Int16Array(kRowBytes * kRows).fill(-1);
    const apply = runs => {
      for (const [row, col, run] of runs) run.forEach((cell, k) => { cells[row * kRowBytes + col + k] = cell; });
    };
    apply(screen.runs);
    screen.samples.forEach((sample, k) => apply(sample.lists[choice(screen, k)]));
    return cells;
  }

  // As the picture's caption: "screen 1 (manual): pins 3,5 = 01; pin 7 = 1".
  function caption(screen) {
    return screen.title + screen.samples.map((sample, k) =>
      (k === 0 ? ": " : "; ") + (sample.pins.length === 1 ? "pin " : "pins ") + sample.pins.join(",") + " = " +
      binary(choice(screen, k), sample.pins.length)).join("");
  }

  // Lines of at most a row's width, broken at spaces where there are any.
  function captionLines(text) {
    const lines = [];
    while (text.length > kRowBytes) {
      let end = text.lastIndexOf(" ", kRowBytes);
      if (end <= 0) end = kRowBytes;
      lines.push(text.slice(0, end));
      text = text.slice(text[end] === " " ? end + 1 : end);
    }
    lines.push(text);
    return lines;
  }

  // A line's band, and a glyph's height more for each further line.
  const captionHeight = screen => data.captionHeight + kGlyphBytes * (captionLines(caption(screen)).length - 1);

  // The bits of pixel row y of a cell and their colour, one of the data's
  // palette, which names each.
  function cellRow(cell, font, y) {
    const {palette} = data;
    if (cell === -1) return [0, palette.screen];
    if (cell === -2) return [data.runTimePattern[y], palette.runTime];
    if (cell < 32 || cell > 127) return [data.noGlyphPattern[y], palette.noGlyph];
    return [font[(cell - 32) * kGlyphBytes + y], palette.glyph];
  }

  function paintBits([bits, colour], background, row, x) {
    for (let b = 0; b < 8; ++b) row[x + b] = bits & (0x80 >> b) ? colour : background;
  }

  // Row y of the band a screen takes in the PNG: its caption, then the screen.
  function paintRow(cells, lines, y, row) {
    const {palette} = data;
    const height = data.captionHeight + kGlyphBytes * (lines.length - 1);
    if (y < height) {
      row.fill(palette.gap);
      const text = lines[(y - 1) >> 3];
      if (y === 0 || text === undefined) return;
      for (let k = 0; k < text.length; ++k) {
        const [bits, colour] = cellRow(text.charCodeAt(k), data.captionFont, (y - 1) & 7);
        paintBits([bits, colour === palette.glyph ? palette.caption : colour], palette.gap, row, k * 8);
      }
      return;
    }
    const sy = y - height;
    for (let col = 0; col < kRowBytes; ++col) {
      paintBits(cellRow(cells[(sy >> 3) * kRowBytes + col], data.font, sy & 7), palette.screen, row, col * 8);
    }
  }

  // The canvas holds one pixel per font pixel; CSS scales it by a whole
  // number of device pixels, so that no stroke is lost or smeared.
  function draw(canvas, screen) {
    const height = captionHeight(screen) + kScreenHeight;
    const context = canvas.getContext("2d");
    const image = context.createImageData(kWidth, height);
    const cells = compose(screen), lines = captionLines(caption(screen)), row = new Array(kWidth);
    let at = 0;
    for (let y = 0; y < height; ++y) {
      paintRow(cells, lines, y, row);
      for (let x = 0; x < kWidth; ++x) {
        const [r, g, b] = row[x];
        image.data[at++] = r; image.data[at++] = g; image.data[at++] = b; image.data[at++] = 255;
      }
    }
    context.putImageData(image, 0, 0);
  }

  // The device pixels a font pixel takes: the page's scale, fewer where the
  // window is narrower, never less than one (the figure scrolls sideways).
  function multiple() {
    const ratio = window.devicePixelRatio || 1;
    const room = Math.floor(document.getElementById("screens").clientWidth * ratio / kWidth);
    return Math.max(1, Math.min(Math.round(data.scale * ratio), room));
  }

  function fit(figure, canvas, times) {
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = canvas.width * times / ratio + "px";
    canvas.style.height = canvas.height * times / ratio + "px";
    if (shot) figure.style.marginBottom = data.gap * times / ratio + "px";
  }

  function label(canvas, screen) {
    canvas.title = canvas.dataset.caption = caption(screen);
  }

  function element(tag, attributes = {}, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
    node.append(...children);
    return node;
  }

  // One toggle per pin, the first pin the leftmost digit of "when".
  function toggles(screen, redraw) {
    const box = element("div", {class: "toggles"});
    screen.samples.forEach((sample, k) => {
      const digits = sample.pins.length;
      const legend = element("legend");
      const set = element("fieldset", {}, legend);
      const show = () => { legend.textContent = `sample ${k}: when ${binary(choice(screen, k), digits)}`; };
      sample.pins.forEach((pin, i) => {
        const bit = 1 << (digits - 1 - i);
        const input = element("input", {type: "checkbox", "data-pin": `${key(screen, k)}.${i}`});
        input.checked = (choice(screen, k) & bit) !== 0;
        input.addEventListener("change", () => {
          chosen.set(key(screen, k), input.checked ? choice(screen, k) | bit : choice(screen, k) & ~bit);
          writeFragment();
          show();
          redraw();
        });
        set.append(element("label", {}, input, ` pin ${pin}`));
      });
      show();
      box.append(set);
    });
    return box;
  }

  function problems() {
    const section = document.getElementById("problems");
    section.replaceChildren();
    const items = [...data.errors.map(p => ["error", p]), ...data.warnings.map(p => ["warning", p])];
    if (items.length === 0) return;
    section.append(element("h2", {}, data.errors.length ? "Errors" : "Warnings"),
                   element("ul", {class: "problems"}, ...items.map(([kind, {line, column, text}]) =>
                     element("li", {class: kind, "data-line": line, "data-column": column}, text))));
  }

  function memory() {
    const section = document.getElementById("memory");
    section.replaceChildren();
    if (data.memory.length === 0) return;
    const grid = element("div", {class: "figure"});
    for (const {name, used, size} of data.memory) {
      const fill = element("div", {style: `width: ${Math.min(100, used / size * 100)}%`});
      grid.append(element("span", {}, name),
                  element("div", {class: used > size ? "bar over" : "bar", role: "meter", "aria-valuenow": used,
                                  "aria-valuemin": 0, "aria-valuemax": size}, fill),
                  element("span", {}, `${used} of ${size} bytes used (${size - used} bytes free)`));
    }
    section.append(element("h2", {}, "Memory"), grid);
  }

  // A screen is drawn when it first comes into view, and kept while the data
  // that draws it stays the same: a page of many screens opens at once, and
  // an edit redraws only the screens it changed.
  const stale = new Map();  // canvas -> its screen, not drawn yet
  let shown = [];  // {what: the screen's data, figure, canvas, screen}
  let shownLook = "";  // the font and colours they were drawn with
  const paint = canvas => {
    if (!stale.has(canvas)) return;
    draw(canvas, stale.get(canvas));
    stale.delete(canvas);
  };
  // data-shown: the version whose screens in view are drawn.
  const observer = window.IntersectionObserver ? new IntersectionObserver(entries => {
    for (const entry of entries) if (entry.isIntersecting) paint(entry.target);
    document.body.dataset.shown = data.version;
  }, {rootMargin: "50% 0px"}) : null;

  // A toggle changes the state of every figure of its screen.
  function redraw(screen) {
    for (const other of shown.filter(other => other.screen.screen === screen.screen)) {
      label(other.canvas, other.screen);
      stale.delete(other.canvas);
      draw(other.canvas, other.screen);
    }
  }

  function figureFor(what, screen) {
    const canvas = element("canvas", {width: kWidth, height: captionHeight(screen) + kScreenHeight});
    const box = toggles(screen, () => redraw(screen));
    const pins = pinsOf(screen);
    box.prepend(element("span", {class: "brought"}, pins.length ? "brought up by " + pins.join(", ") : "no pin brings it up"));
    const figure = element("figure", {}, canvas, box);
    label(canvas, screen);
    stale.set(canvas, screen);
    observer?.observe(canvas);
    return {what, figure, canvas, screen};
  }

  // The timeout, and which pin brings up which screens.
  function controls() {
    const section = document.getElementById("controls");
    section.replaceChildren();
    if (data.timeout === null) return;
    const lines = data.controls.map(({pin, mode, screens}) =>
      element("li", {}, `pin ${pin} (${mode}): ${screens.length === 1 ? "screen" : "screens"} ${screens.join(", ")}`));
    section.append(element("h2", {}, "Controls"),
                   element("p", {}, `timeout ${data.timeout}`, lines.length ? "" : "; no pin brings up a screen"),
                   ...(lines.length ? [element("ul", {class: "controls"}, ...lines)] : []));
  }

  // The pins that bring a screen up, beside its toggles.
  const pinsOf = screen => data.controls.filter(({screens}) => screens.includes(screen.screen))
    .map(({pin, mode}) => `pin ${pin} (${mode})`);

  function screens() {
    const look = JSON.stringify([data.font, data.captionFont, data.palette, data.runTimePattern,
                                 data.noGlyphPattern, data.captionHeight, data.gap]);
    const previous = shown, kept = new Map();
    for (const old of look === shownLook ? previous : []) kept.set(old.what, [...kept.get(old.what) ?? [], old]);
    let fresh = false;
    shown = data.screens.map(screen => {
      const what = JSON.stringify([screen, pinsOf(screen)]), old = kept.get(what)?.shift();
      fresh ||= !old;
      return old ?? figureFor(what, screen);
    });
    shownLook = look;
    const now = new Set(shown);
    for (const {canvas} of previous.filter(old => !now.has(old))) {
      stale.delete(canvas);
      observer?.unobserve(canvas);
    }
    document.getElementById("screens").replaceChildren(...shown.map(({figure}) => figure));
    resize();
    if (!observer) [...stale.keys()].forEach(paint);
    // A new canvas is drawn, and the page says so, once the observer has seen it.
    if (!observer || !fresh) document.body.dataset.shown = data.version;
  }

  function resize() {
    const times = multiple();
    for (const {figure, canvas} of shown) fit(figure, canvas, times);
  }

  function render() {
    document.getElementById("heading").textContent = "vistalume preview: " + data.name;
    problems();
    memory();
    controls();
    screens();
    document.body.dataset.version = data.version;
    document.body.dataset.states = location.hash;
  }

  // A test's click on a toggle: "click=SCREEN.SAMPLE.PIN" in the fragment.
  function clickAsked() {
    const asked = /(^|&)click=(\d+\.\d+\.\d+)(&|$)/.exec(location.hash.slice(1));
    if (asked) document.querySelector(`input[data-pin="${asked[2]}"]`)?.click();
  }

  window.vistalumePreview = update => {
    if (update.version === data.version) return;
    data = update;
    render();
  };

  if (shot) document.body.classList.add("shot");
  window.addEventListener("resize", resize);
  // A printed page holds every screen, seen or not.
  window.addEventListener("beforeprint", () => [...stale.keys()].forEach(paint));
  readFragment();
  render();
  clickAsked();
  if (vistalumeFollow) {
    const load = () => {
      const script = document.createElement("script");
      script.src = vistalumeFollow + "?" + Date.now();
      script.onload = script.onerror = () => script.remove();
      document.head.append(script);
    };
    load();
    setInterval(load, 250);
  }
})();
