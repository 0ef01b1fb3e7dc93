// The page in headless Chromium: it loads without errors, waits for the first gesture, draws
// the sea, and the keyboard, touch, a pad and the pause button reach the game. Everything is
// read from the game's state (window.rowcraftState) or the picture, never from time passing.
'use strict';
const assert = require('node:assert/strict');
const path = require('node:path');
const {test, before, after} = require('node:test');

const root = path.resolve(__dirname, '../..');
const {chromium} = require(path.join(root, 'web/node_modules/playwright-core'));
const {servePage} = require('./PageServer.js');
const {kDeadlineMs, openPage, passesGo} = require('./PageSession.js');

const pageFolder = process.env.ROWCRAFT_WEB_PAGE || path.join(root, 'build/web/page');

let server;
let browser;

before(async () => {
  server = await servePage(pageFolder);
  browser = await chromium.launch({
    executablePath: process.env.ROWCRAFT_CHROMIUM || '/usr/bin/chromium',
    headless: true,
  });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A fresh page with the game loaded to its first frame.
function openGame(options = {}) {
  return openPage(browser, server.url,
      {...options, until: () => window.rowcraftState && 'frame' in window.rowcraftState});
}

async function state(page) {
  return page.evaluate(() => ({...window.rowcraftState}));
}

// A click anywhere on the picture starts the game, as a player would click the start line.
async function start(page) {
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await passesGo(page, 2);
}

// The share of pixels of the picture's lower part that are the sea's deep blue, read from a
// screenshot of the canvas (a WebGL canvas keeps no picture to read back after its frame).
async function seaShare(page) {
  const png = await page.locator('#canvas').screenshot();
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + base64;
    await image.decode();
    const copy = new OffscreenCanvas(image.width, image.height);
    const context = copy.getContext('2d');
    context.drawImage(image, 0, 0);
    const top = Math.floor(image.height * 0.6);
    const {data} = context.getImageData(0, top, image.width, image.height - top);
    let sea = 0;
    for (let at = 0; at < data.length; at += 4) {
      const [r, g, b] = [data[at], data[at + 1], data[at + 2]];
      if (b > 170 && r < 110 && g < 130) {
        sea += 1;
      }
    }
    return sea / (data.length / 4);
  }, png.toString('base64'));
}

test('the page loads without errors and holds the first frame until the first gesture', async () => {
  const {context, page, problems} = await openGame();
  await page.waitForSelector('#start', {state: 'visible', timeout: kDeadlineMs});
  const before = await state(page);
  // Many animation frames later, the game has not sailed on by itself.
  await page.evaluate(() => new Promise((done) => {
    let left = 30;
    const next = () => (--left === 0 ? done() : requestAnimationFrame(next));
    requestAnimationFrame(next);
  }));
  assert.equal((await state(page)).frame, before.frame);
  assert.equal(await page.evaluate(() => Module.audioUnlocked), false);
  await start(page);
  assert.equal(await page.isVisible('#start'), false);
  assert.equal(await page.evaluate(() => Module.audioUnlocked), true);
  assert.deepEqual(problems, []);
  await context.close();
});

test('after the first click the sea is drawn', async () => {
  const {context, page, problems} = await openGame();
  await start(page);
  await passesGo(page, 10);
  const share = await seaShare(page);
  assert.ok(share > 0.5, `only ${share} of the lower picture is sea`);
  if (process.env.ROWCRAFT_WEB_SHOTS) {
    await page.screenshot({path: path.join(process.env.ROWCRAFT_WEB_SHOTS, 'sea.png')});
  }
  assert.deepEqual(problems, []);
  await context.close();
});

// Holds a control for some passes and answers how far the boat went (up is negative).
async function boatMoves(page, hold, release, passes = 30) {
  const from = (await state(page)).boatY;
  await hold();
  await passesGo(page, passes);
  await release();
  await passesGo(page, 2);
  return (await state(page)).boatY - from;
}

test('the arrow keys steer the boat and never scroll the page', async () => {
  const {context, page, problems} = await openGame();
  await start(page);
  await page.evaluate(() => {
    window.keysScrolling = [];
    // Last in the event's way: whatever would scroll the page is still allowed here.
    window.addEventListener('keydown', (event) => {
      if (!event.defaultPrevented) {
        window.keysScrolling.push(event.key);
      }
    });
  });
  const cases = [
    {key: 'ArrowUp', sign: -1},
    {key: 'ArrowDown', sign: 1},
  ];
  for (const {key, sign} of cases) {
    const moved = await boatMoves(page, () => page.keyboard.down(key), () => page.keyboard.up(key));
    assert.ok(Math.sign(moved) === sign, `${key} moved the boat by ${moved}`);
  }
  await page.keyboard.press('Space');
  assert.deepEqual(await page.evaluate(() => window.keysScrolling), []);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a finger held on the upper or lower half steers', async () => {
  const {context, page, problems} = await openGame({hasTouch: true, isMobile: false});
  await start(page);
  const session = await context.newCDPSession(page);
  const box = await page.locator('#canvas').boundingBox();
  const x = box.x + box.width / 2;
  const cases = [
    {half: 'upper', y: box.y + box.height * 0.25, sign: -1},
    {half: 'lower', y: box.y + box.height * 0.75, sign: 1},
  ];
  for (const {half, y, sign} of cases) {
    const touch = (type, points) => session.send('Input.dispatchTouchEvent', {type, touchPoints: points});
    const moved = await boatMoves(page, () => touch('touchStart', [{x, y}]),
        () => touch('touchEnd', []));
    assert.ok(Math.sign(moved) === sign, `the ${half} half moved the boat by ${moved}`);
  }
  assert.deepEqual(problems, []);
  await context.close();
});

// A pad the browser reports, its stick held up: the browser's gamepad list is the page's own.
const kPadScript = () => {
  const pad = {
    id: 'rowcraft test pad', index: 0, connected: true, mapping: 'standard', timestamp: 1,
    axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false, value: 0})),
  };
  window.testPad = pad;
  navigator.getGamepads = () => [pad];
  window.connectTestPad = () => {
    const event = new Event('gamepadconnected');
    event.gamepad = pad;
    window.dispatchEvent(event);
  };
};

test('a pad\'s stick steers the boat', async () => {
  const {context, page, problems} = await openGame({initScript: kPadScript});
  await start(page);
  await page.evaluate(() => window.connectTestPad());
  await passesGo(page, 2);
  const cases = [
    {direction: 'up', axis: -1, sign: -1},
    {direction: 'down', axis: 1, sign: 1},
  ];
  for (const {direction, axis, sign} of cases) {
    const setAxis = (value) => page.evaluate((v) => {
      window.testPad.axes[1] = v;
      window.testPad.timestamp += 1;
    }, value);
    const moved = await boatMoves(page, () => setAxis(axis), () => setAxis(0));
    assert.ok(Math.sign(moved) === sign, `the stick ${direction} moved the boat by ${moved}`);
  }
  assert.deepEqual(problems, []);
  await context.close();
});

test('the pause button holds the game and lets it go', async () => {
  const {context, page, problems} = await openGame();
  await start(page);
  await page.click('#pause');
  // The press is counted by the pump after the next pass; a few frames settle it.
  await page.waitForFunction(() => {
    const s = window.rowcraftState;
    if (s.lastSeen === s.frame) {
      s.sameFor = (s.sameFor || 0) + 1;
    } else {
      s.sameFor = 0;
      s.lastSeen = s.frame;
    }
    return s.sameFor >= 20;
  }, null, {polling: 'raf', timeout: kDeadlineMs});
  await page.click('#pause');
  await passesGo(page, 10);
  assert.deepEqual(problems, []);
  await context.close();
});

test('the loop accounts for every pass due: made on the slot, made late or dropped', async () => {
  const {context, page, problems} = await openGame();
  await start(page);
  const before = await state(page);
  // The page's thread held for 600 ms: the next frame owes 36 passes, makes 4 and drops the rest.
  const stallMs = 600;
  await page.evaluate((ms) => {
    const end = performance.now() + ms;
    while (performance.now() < end) {
      // busy, as a long save or a slow machine would keep it
    }
  }, stallMs);
  await passesGo(page, 5);
  const after = await state(page);
  const passMs = 1000 / 60;
  assert.ok(after.passesLate - before.passesLate >= 3, JSON.stringify({before, after}));
  assert.ok(after.passesDropped - before.passesDropped >= stallMs / passMs - 6,
      JSON.stringify({before, after}));
  // What is neither made nor dropped is the backlog a frame carries: less than one pass.
  const carried = after.passesDue - after.passesMade - after.passesDropped;
  assert.ok(carried > -0.5 && carried < 1, `${carried} passes unaccounted for`);
  assert.deepEqual(problems, []);
  await context.close();
});
