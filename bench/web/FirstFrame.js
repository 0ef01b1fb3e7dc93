// How soon the page shows its first frame, from the navigation's start, with the files already
// in the browser's cache (a second visit), and what the page downloads, gzip-compressed.
//   node bench/web/FirstFrame.js [visits]      after tools/web
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const root = path.resolve(__dirname, '../..');
const {chromium} = require(path.join(root, 'web/node_modules/playwright-core'));
const {servePage} = require(path.join(root, 'tests/web/PageServer.js'));
const folder = path.join(root, 'build/web/page');

function gzipSize(names) {
  return names.reduce((sum, name) => {
    const bytes = fs.readFileSync(path.join(folder, name));
    return sum + zlib.gzipSync(bytes, {level: 9}).length;
  }, 0);
}

function megabytes(bytes) {
  return (bytes / 1e6).toFixed(2) + ' MB';
}

async function firstFrameMs(page, url) {
  await page.goto(url);
  return page.evaluate(() => new Promise((done) => {
    const report = () => done(performance.now());
    if (window.rowcraftState) {
      done(NaN);  // too late to see the event: the visit does not count
    } else {
      window.addEventListener('rowcraft-first-frame', report, {once: true});
    }
  }));
}

async function main() {
  const visits = Number(process.argv[2] || 5);
  const game = ['index.html', 'page.js', 'page.css', 'rowcraft.js', 'rowcraft.wasm',
    'game-data.js', 'game-data.data'];
  console.log(`download, gzip -9: ${megabytes(gzipSize(game))} without the SoundFont, ` +
      `${megabytes(gzipSize([...game, 'TimGM6mb.sf2']))} with it`);
  const server = await servePage(folder, {cache: true});
  const browser = await chromium.launch({executablePath: '/usr/bin/chromium', headless: true});
  const page = await (await browser.newContext()).newPage();
  const times = [];
  const cold = await firstFrameMs(page, server.url);
  for (let visit = 0; visit < visits; ++visit) {
    times.push(await firstFrameMs(page, server.url));
  }
  await browser.close();
  await server.close();
  times.sort((a, b) => a - b);
  console.log(`first frame: ${cold.toFixed(0)} ms on the first visit; cached: median ` +
      `${times[times.length >> 1].toFixed(0)} ms, range ${times[0].toFixed(0)}–` +
      `${times[times.length - 1].toFixed(0)} ms over ${visits} visits`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
