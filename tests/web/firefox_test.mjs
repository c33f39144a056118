// The whole show in Firefox ESR (Debian's firefox-esr), driven by puppeteer-core over
// WebDriver BiDi: from the keyboard (the start key, title, board, fade, next board, Escape,
// farewell, the ended state, where a modifier alone starts nothing, a new show), with
// axe-core at every stage and the answer in the text layer only once it can be read; from
// taps (the tap that starts the show is no key for the first board, a tap at the board
// starts the fade, the page's end control ends the show); the browser's keys; and a site
// without mendrix.wasm, which says so. The site is served on a free loopback port; the
// screen is read off the page's text layer and the show's tones off its trace (?trace).
//   MENDRIX_SITE=build-web/site node tests/web/firefox_test.mjs
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.MENDRIX_SITE || path.join(here, "..", "..", "build-web", "site"));
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json", ".png": "image/png", ".svg": "image/svg+xml" };

// `missing`: a file of the site the server answers 404 for.
function serve(missing = null) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/$/, "/index.html");
    const file = path.join(site, path.normalize(name));
    try {
      if (!file.startsWith(site) || !statSync(file).isFile() || path.basename(file) === missing) {
        throw new Error("no such file");
      }
      response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
      response.end(readFileSync(file));
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const kLayer = "document.getElementById('screen-text').textContent";

async function waitForWords(page, words, { gone = false, timeout = 20000 } = {}) {
  await page.waitForFunction((w, g) => document.getElementById("screen-text").textContent.includes(w) !== g,
    { timeout, polling: 100 }, words, gone);
}

function fadeTones(lines) {
  return lines.filter((line) => /^\d+ tone frequency=(6\d\d|7[0-2]\d) steps=33 tick=\d+ step=\d+$/.test(line)).length;
}

async function waitForFade(lines) {
  const deadline = Date.now() + 20000;
  while (fadeTones(lines) < 64 && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 200));
  }
  assert.equal(fadeTones(lines), 64, "the fade's 64 tones");
}

async function open(browser, url, lines) {
  const page = await browser.newPage();
  page.on("console", (message) => lines.push(message.text()));
  await page.setViewport({ width: 1280, height: 1024 });  // the picture at twice its size, unsmoothed
  await page.goto(url);
  await page.waitForFunction("typeof mendrixPage !== 'undefined'", { timeout: 20000 });  // the start screen
  return page;
}

const axeSource = readFileSync(path.join(here, "node_modules", "axe-core", "axe.min.js"), "utf8");
async function axeViolations(page, stage) {
  if (!(await page.evaluate("typeof axe !== 'undefined'"))) {
    await page.evaluate(axeSource);
  }
  const found = await page.evaluate(() => axe.run(document, { resultTypes: ["violations"] })
    .then((r) => r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`)));
  assert.deepEqual(found, [], `axe-core at ${stage}`);
}

// WCAG's contrast ratio of two 8-bit colours.
function contrast(a, b) {
  const luminance = (rgb) => {
    const [r, g, bl] = rgb.map((c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [dark, light] = [luminance(a), luminance(b)].sort((x, y) => x - y);
  return (light + 0.05) / (dark + 0.05);
}

// The answer's colour (the reddest pixel of its cell, row 22, column 41) and whether the
// text layer holds it, read in one go.
function answerSample() {
  const c = document.getElementById("screen");
  const sx = c.width / 640;
  const sy = c.height / 480;
  const d = c.getContext("2d").getImageData(Math.round(320 * sx), Math.round(336 * sy), Math.round(8 * sx),
    Math.round(16 * sy)).data;
  let best = [0, 0, 0];
  for (let i = 0; i < d.length; i += 4) {
    if (d[i] > best[0]) {
      best = [d[i], d[i + 1], d[i + 2]];
    }
  }
  return { colour: best, there: document.getElementById("screen-text").textContent.includes("AMAZING") };
}

async function fromTheKeyboard(browser, url) {
  const lines = [];
  const page = await open(browser, `${url}?trace`, lines);
  await axeViolations(page, "the start screen");
  await page.keyboard.press("Enter");  // starts the show, and is no key for it
  await waitForWords(page, "THE RAVED MENDRIX!");
  await axeViolations(page, "the title");
  await page.keyboard.press("Shift");  // ends the title's pause, no key for the board
  await waitForWords(page, "Hit Escape key to quit!");
  await axeViolations(page, "the board");
  assert.ok(!(await page.evaluate(kLayer)).includes("AMAZING"), "the answer hidden at the board");
  const blue = await page.evaluate(() => {
    const c = document.getElementById("screen");  // a blank row's middle: the board's background
    return Array.from(c.getContext("2d").getImageData(c.width / 2, Math.floor((c.height * 2.5) / 30), 1, 1).data);
  });
  assert.deepEqual(blue, [0, 0, 101, 255], "the board drawn on the canvas");
  await new Promise((r) => setTimeout(r, 1000));  // the board's tones are over
  await page.keyboard.press(" ");
  await waitForWords(page, "opens the envelope");
  await axeViolations(page, "the fade");
  const samples = [];
  for (const end = Date.now() + 15000; Date.now() < end;) {
    const sample = await page.evaluate(answerSample);
    samples.push({ ratio: contrast(sample.colour, [0, 0, 101]), there: sample.there });
    if (sample.colour[0] === 255) {
      break;
    }
  }
  // A sample read between a frame's canvas and its text would disagree; both change in one task.
  assert.deepEqual(samples.filter((s) => s.there !== (s.ratio >= 3)), [], "the answer there only from 3:1 on");
  assert.ok(samples.filter((s) => s.ratio > 1 && s.ratio < 3).length > 3, "samples of the fade before 3:1");
  await axeViolations(page, "the reveal");
  await waitForFade(lines);
  await waitForWords(page, "The AMAZING Mendrix!", { gone: true });  // the next board
  assert.equal(await page.evaluate("document.getElementById('announce').textContent"), "", "nothing announced left");
  await page.keyboard.press("Escape");
  await waitForWords(page, "Written by the Mendrix team");
  await axeViolations(page, "the farewell");
  await waitForWords(page, "The show has ended.");
  await page.waitForFunction("document.getElementById('announce').textContent.startsWith('The show has ended.')");
  await axeViolations(page, "the ended state");
  for (const modifier of ["Shift", "Control", "Alt"]) {
    await page.keyboard.press(modifier);
  }
  await new Promise((r) => setTimeout(r, 1000));
  assert.ok((await page.evaluate(kLayer)).includes("The show has ended."), "a modifier alone starts nothing");
  await page.keyboard.press(" ");
  await waitForWords(page, "THE RAVED MENDRIX!");
  // Tab leaves the picture for the page's controls.
  await page.focus("#screen");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate("document.activeElement.id"), "end-show");
  await page.close();
}

async function fromTaps(browser, url) {
  const lines = [];
  const page = await open(browser, `${url}?trace`, lines);
  const box = await (await page.$("#screen")).boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);  // the start
  await waitForWords(page, "Hit Escape key to quit!", { timeout: 30000 });  // the title's pause runs out
  await new Promise((r) => setTimeout(r, 1000));
  const board = await page.evaluate(kLayer);
  assert.ok(board.includes("Pick any 3 digit number"), "the first board asks for a number");
  assert.ok(!board.includes("opens the envelope"), "the start tap is no key for the first board");
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  await waitForFade(lines);
  await waitForWords(page, "The AMAZING Mendrix!", { gone: true });
  const end = await (await page.$("#end-show")).boundingBox();
  await page.touchscreen.tap(end.x + end.width / 2, end.y + end.height / 2);
  await waitForWords(page, "The show has ended.");
  await page.close();
}

// Ctrl+L, F6 and Alt+D keep their default; Space is the show's.
async function browserKeys(browser, url) {
  const page = await open(browser, url, []);
  await page.keyboard.press("Enter");
  await waitForWords(page, "THE RAVED MENDRIX!");
  const prevented = await page.evaluate(() => [["KeyL", "l", { ctrlKey: true }], ["F6", "F6", {}],
    ["KeyD", "d", { altKey: true }], ["Space", " ", {}]].map(([code, key, modifiers]) => {
    const e = new KeyboardEvent("keydown", { code, key, bubbles: true, cancelable: true, ...modifiers });
    document.getElementById("screen").dispatchEvent(e);
    return e.defaultPrevented;
  }));
  assert.deepEqual(prevented, [false, false, false, true]);
  await page.close();
}

async function withoutTheWasm(browser) {
  const missing = await serve("mendrix.wasm");
  try {
    const page = await open(browser, `http://127.0.0.1:${missing.address().port}/`, []);
    await page.waitForFunction("!document.getElementById('notice').hidden", { timeout: 20000 });
    const words = await page.evaluate("document.getElementById('notice').textContent");
    assert.ok(words.includes("could not load its file mendrix.wasm"), words);
    await page.close();
  } finally {
    missing.close();
  }
}

const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const profile = mkdtempSync(path.join(tmpdir(), "mendrix-firefox-"));
const browser = await puppeteer.launch({
  browser: "firefox",
  executablePath: process.env.MENDRIX_FIREFOX || "/usr/bin/firefox-esr",
  headless: true,
  userDataDir: profile,
  extraPrefsFirefox: { "media.autoplay.default": 0, "media.volume_scale": "0.0" },
});
let failed = false;
try {
  for (const [name, run] of [["the whole show from the keyboard", fromTheKeyboard], ["taps", fromTaps],
    ["the browser's keys", browserKeys], ["a site without mendrix.wasm", withoutTheWasm]]) {
    try {
      await run(browser, url);
      console.log(`ok: ${name}`);
    } catch (e) {
      failed = true;
      console.log(`FAILED: ${name}: ${e.stack || e}`);
    }
  }
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
