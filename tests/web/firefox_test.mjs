// The whole show in Firefox ESR (Debian's firefox-esr), driven by puppeteer-core over
// WebDriver BiDi: from the keyboard (title, board, fade, next board, Escape, farewell, the
// ended state, a new show) and from taps (a tap at the board starts the fade, the page's
// end control ends the show). The site is served on a free loopback port; the screen is
// read off the page's text layer and the show's tones off its trace (?trace).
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

function serve() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/$/, "/index.html");
    const file = path.join(site, path.normalize(name));
    try {
      if (!file.startsWith(site) || !statSync(file).isFile()) {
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
  return lines.filter((line) => /^\d+ tone frequency=(6\d\d|7[0-2]\d) steps=33$/.test(line)).length;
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
  await page.setViewport({ width: 1024, height: 820 });
  await page.goto(url);
  await page.waitForFunction("typeof mendrixPage !== 'undefined' && mendrixPage.stats.frames > 0", { timeout: 20000 });
  return page;
}

async function fromTheKeyboard(browser, url) {
  const lines = [];
  const page = await open(browser, `${url}?trace`, lines);
  await waitForWords(page, "THE RAVED MENDRIX!");
  await page.keyboard.press("Shift");  // ends the title's pause, no key for the board
  await waitForWords(page, "Hit Escape key to quit!");
  assert.ok(!(await page.evaluate(kLayer)).includes("AMAZING"), "the answer hidden at the board");
  const blue = await page.evaluate(() => {
    const c = document.getElementById("screen");  // a blank row's middle: the board's background
    return Array.from(c.getContext("2d").getImageData(c.width / 2, Math.floor((c.height * 2.5) / 30), 1, 1).data);
  });
  assert.deepEqual(blue, [0, 0, 101, 255], "the board drawn on the canvas");
  await new Promise((r) => setTimeout(r, 1000));  // the board's tones are over
  await page.keyboard.press(" ");
  await waitForFade(lines);
  await waitForWords(page, "The AMAZING Mendrix!");
  await waitForWords(page, "The AMAZING Mendrix!", { gone: true });  // the next board
  await page.keyboard.press("Escape");
  await waitForWords(page, "Written by the Mendrix team");
  await waitForWords(page, "The show has ended.");
  await page.waitForFunction("document.getElementById('announce').textContent.startsWith('The show has ended.')");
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
  await waitForWords(page, "Hit Escape key to quit!", { timeout: 30000 });  // the title's pause runs out
  await new Promise((r) => setTimeout(r, 1000));
  const box = await (await page.$("#screen")).boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  await waitForFade(lines);
  await waitForWords(page, "The AMAZING Mendrix!", { gone: true });
  const end = await (await page.$("#end-show")).boundingBox();
  await page.touchscreen.tap(end.x + end.width / 2, end.y + end.height / 2);
  await waitForWords(page, "The show has ended.");
  await page.close();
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
  for (const [name, run] of [["the whole show from the keyboard", fromTheKeyboard], ["taps", fromTaps]]) {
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
