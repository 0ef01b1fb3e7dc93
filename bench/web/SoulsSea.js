// What the page's budget benches share: the page served from build/web/page, a browser whose
// storage outlives it (a profile folder of the bench's own), and a save folder that holds a large
// sea of souls before the game starts.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
const {chromium} = require(path.join(root, 'web/node_modules/playwright-core'));
const {servePage} = require(path.join(root, 'tests/web/PageServer.js'));

const pageFolder = process.env.ROWCRAFT_WEB_PAGE || path.join(root, 'build/web/page');
// Only a guard against a hang: reading a million souls takes seconds, not minutes.
const kDeadlineMs = 180000;

function loadText() {
  return os.loadavg().map((load) => load.toFixed(2)).join(' ');
}

// A browser on `profile`; what the page keeps in IndexedDB is there for the next one.
async function openBrowser(profile) {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.ROWCRAFT_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: {width: 1000, height: 700},
  });
  const page = context.pages()[0] || await context.newPage();
  const notices = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.text().startsWith('rowcraft')) {
      notices.push(message.text());
    }
  });
  page.on('pageerror', (error) => notices.push(String(error)));
  return {context, page, notices};
}

async function firstFrame(page) {
  await page.waitForFunction(() => window.rowcraftState && 'frame' in window.rowcraftState,
      null, {timeout: kDeadlineMs, polling: 100});
}

// Writes `souls` souls into the save folder's items file, spread over 125 km of sea as a
// long-time player's lie (as the desktop's frame bench spreads them), one line each as the game
// writes them, and waits until the page has copied the folder into the browser's storage.
// Answers the file's size in bytes.
function writeSouls(page, souls) {
  return page.evaluate(async (count) => {
    const store = Module.rowcraftStore;
    if (!store.owned || store.refused) {
      throw new Error('the page keeps no saves: ' + (store.refused || 'another tab has them'));
    }
    let seed = 2463534242;
    const random = () => {
      seed ^= seed << 13;
      seed >>>= 0;
      seed ^= seed >>> 17;
      seed ^= seed << 5;
      seed >>>= 0;
      return seed / 4294967296;
    };
    const file = store.folder + '/items.dat';
    const stream = Module.FS.open(file, 'w');
    const encoder = new TextEncoder();
    let bytes = 0;
    for (let from = 0; from < count; from += 16384) {
      let text = '';
      for (let soul = from; soul < Math.min(count, from + 16384); ++soul) {
        const x = random() * 2000000;
        const y = 250 + random() * 350;
        const value = x / 16 / 500 + 1;  // a soul's value at birth
        text += `${x.toFixed(12)},${y.toFixed(12)},${soul % 2},${soul},${value.toFixed(12)},\n`;
      }
      const chunk = encoder.encode(text);
      Module.FS.write(stream, chunk, 0, chunk.length);
      bytes += chunk.length;
    }
    Module.FS.close(stream);
    await store.copyBack();
    while (store.copying) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (store.failure) {
      throw new Error('the souls were not kept: ' + store.failure);
    }
    return bytes;
  }, souls);
}

// A fresh profile whose save folder holds `souls` souls; the browser that wrote them is closed,
// so that the one measured starts with nothing of the writing in its memory.
async function profileWithSouls(server, souls) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'rowcraft-budget-'));
  const {context, page} = await openBrowser(profile);
  await page.goto(server.url);
  await firstFrame(page);
  const bytes = await writeSouls(page, souls);
  await context.close();
  return {profile, bytes};
}

// The game loaded with the sea of `profile`, at its first frame, checked to have found the file
// it was given.
async function openSea(server, profile, bytes) {
  const opened = await openBrowser(profile);
  await opened.page.goto(server.url);
  await firstFrame(opened.page);
  const size = await opened.page.evaluate(
      () => Module.FS.stat(Module.rowcraftStore.folder + '/items.dat').size);
  if (size !== bytes) {
    throw new Error(`the page found ${size} bytes of souls, not the ${bytes} written`);
  }
  return opened;
}

// The first click on the picture starts the voyage.
async function startVoyage(page) {
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await page.waitForFunction(() => 'passesDue' in window.rowcraftState, null,
      {timeout: kDeadlineMs});
}

async function withServer(work) {
  const server = await servePage(pageFolder);
  try {
    return await work(server);
  } finally {
    await server.close();
  }
}

function removeProfile(profile) {
  fs.rmSync(profile, {recursive: true, force: true});
}

module.exports = {
  loadText, profileWithSouls, openSea, startVoyage, withServer, removeProfile, kDeadlineMs,
};
