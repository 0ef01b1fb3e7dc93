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
const {gameShown, kDeadlineMs, loopPassesGo, openPage, passesGo} = require('./PageSession.js');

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
  return openPage(browser, server.url, {...options, until: gameShown});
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

// Where the boat turns back at the sea's edges (y grows downward): near them a reading of its
// speed may be a bounce, not the player's hand.
const kSeaTurns = {up: 240, down: 590};
// How far from the edge it steers towards a boat starts a reading, the speed that shows it
// answers a control, and the speed it has settled below once let go.
const kClearOfEdge = 100;
const kAnswers = 1.5;
const kSettled = 0.5;
// The most passes one step waits for the boat: a control that does nothing ends the step here.
const kPatience = 120;
// A boat that ends under a reading is sailed again; a steering that never reads cleanly fails.
const kReadings = 6;

// Waits until the boat numbered `boat` has ended, or holds `until` ({speedBelow, speedFrom,
// yFrom, yTo}), or `kPatience` passes have gone; answers the game's state then.
async function boatUntil(page, boat, until) {
  const last = (await state(page)).frame + kPatience;
  await page.waitForFunction(([number, limit, want]) => {
    const s = window.rowcraftState;
    const speed = Math.abs(s.boatVy);
    return s.frame >= limit || s.boatsSailed !== number || !s.boatSailing ||
        (speed < (want.speedBelow ?? Infinity) && speed >= (want.speedFrom ?? 0) &&
         s.boatY >= (want.yFrom ?? -Infinity) && s.boatY <= (want.yTo ?? Infinity));
  }, [boat, last, until], {polling: 'raf', timeout: kDeadlineMs});
  return state(page);
}

// A boat sailing, the next one if the last has ended; answers its number.
async function sailingBoat(page, nextBoat) {
  let now = await state(page);
  if (!now.boatSailing) {
    await nextBoat();
    await page.waitForFunction(() => window.rowcraftState.boatSailing === 1, null,
        {timeout: kDeadlineMs});
    now = await state(page);
  }
  return now.boatsSailed;
}

// The range of heights a boat may start a reading towards `way` from.
function clearOf(way) {
  return way === 'up' ? {yFrom: kSeaTurns.up + kClearOfEdge} : {yTo: kSeaTurns.down - kClearOfEdge};
}

// Which way (-1 up, 1 down, 0 neither) a sailing boat goes while `way`'s control is held:
// read from its own speed, on a boat let go and clear of the edge it steers towards, so that
// neither the last control's speed nor a bounce reads as this one. `controls` holds for 'up'
// and 'down' a {hold, release} and the way to start the next boat (`nextBoat`).
async function boatMoves(page, controls, way) {
  const other = way === 'up' ? 'down' : 'up';
  for (let reading = 0; reading < kReadings; ++reading) {
    const boat = await sailingBoat(page, controls.nextBoat);
    const still = await boatUntil(page, boat, {speedBelow: kSettled});
    const clear = clearOf(way);
    if (still.boatY < (clear.yFrom ?? -Infinity) || still.boatY > (clear.yTo ?? Infinity)) {
      await controls[other].hold();
      await boatUntil(page, boat, clear);
      await controls[other].release();
      continue;
    }
    await controls[way].hold();
    const held = await boatUntil(page, boat, {speedFrom: kAnswers});
    await controls[way].release();
    const nearEdge = way === 'up' ? held.boatY < kSeaTurns.up + kClearOfEdge / 4 :
      held.boatY > kSeaTurns.down - kClearOfEdge / 4;
    if (held.boatsSailed === boat && held.boatSailing && !nearEdge) {
      return Math.abs(held.boatVy) >= kAnswers ? Math.sign(held.boatVy) : 0;
    }
  }
  throw new Error(`no clean reading of the boat steered ${way} in ${kReadings} boats`);
}

// Steers up, then down, and answers which way the boat went each time.
async function steering(page, controls) {
  return {up: await boatMoves(page, controls, 'up'), down: await boatMoves(page, controls, 'down')};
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
  const key = (name) => ({hold: () => page.keyboard.down(name), release: () => page.keyboard.up(name)});
  const controls = {up: key('ArrowUp'), down: key('ArrowDown'), nextBoat: () => page.keyboard.press('z')};
  assert.deepEqual(await steering(page, controls), {up: -1, down: 1});
  await page.keyboard.press('Space');
  // Z (the next boat) scrolls nothing and is left to the browser.
  const scrolling = await page.evaluate(() => window.keysScrolling);
  assert.deepEqual(scrolling.filter((key) => key !== 'z'), []);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a finger held on the upper or lower half steers', async () => {
  const {context, page, problems} = await openGame({hasTouch: true, isMobile: false});
  await start(page);
  const session = await context.newCDPSession(page);
  const box = await page.locator('#canvas').boundingBox();
  const x = box.x + box.width / 2;
  const touch = (type, points) => session.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  const finger = (y) => ({hold: () => touch('touchStart', [{x, y}]), release: () => touch('touchEnd', [])});
  const upper = finger(box.y + box.height * 0.25);
  // A finger put down is a tap of Z too: the next boat.
  const controls = {up: upper, down: finger(box.y + box.height * 0.75),
    nextBoat: async () => {
      await upper.hold();
      await upper.release();
    }};
  assert.deepEqual(await steering(page, controls), {up: -1, down: 1});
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
  const setPad = (axis, button) => page.evaluate(([v, pressed]) => {
    window.testPad.axes[1] = v;
    window.testPad.buttons[0] = {pressed, value: pressed ? 1 : 0};
    window.testPad.timestamp += 1;
  }, [axis, button]);
  const stick = (axis) => ({hold: () => setPad(axis, false), release: () => setPad(0, false)});
  // The bottom face button starts the next boat; it must be seen down by a pass.
  const controls = {up: stick(-1), down: stick(1),
    nextBoat: async () => {
      await setPad(0, true);
      await loopPassesGo(page, 2);
      await setPad(0, false);
    }};
  assert.deepEqual(await steering(page, controls), {up: -1, down: 1});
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

test('Escape leaves the game running: a page has nothing to quit to', async () => {
  const {context, page, problems} = await openGame();
  await start(page);
  await page.evaluate(() => {
    window.gameEnded = false;
    window.addEventListener('rowcraft-ended', () => {
      window.gameEnded = true;
    });
  });
  const from = (await state(page)).frame;
  await page.keyboard.press('Escape');
  // An ended game makes no more passes: the wait ends on either.
  await page.waitForFunction((frame) => window.gameEnded || window.rowcraftState.frame >= frame + 10,
      from, {polling: 'raf', timeout: kDeadlineMs});
  assert.equal(await page.evaluate(() => window.gameEnded), false);
  assert.equal(await page.textContent('#status'), '');
  assert.deepEqual(problems, []);
  await context.close();
});

// The picture's place on the page and what is fullscreen, once the game has seen it.
async function shownPicture(page) {
  await passesGo(page, 3);
  return page.evaluate(() => {
    const box = document.getElementById('canvas').getBoundingClientRect();
    return {
      fullscreen: document.fullscreenElement?.id ?? null,
      shape: Math.round(box.width / box.height * 1000) / 1000,
      fills: Math.abs(box.width - innerWidth) < 1 || Math.abs(box.height - innerHeight) < 1,
      centred: Math.abs(box.left + box.right - innerWidth) < 2 &&
        Math.abs(box.top + box.bottom - innerHeight) < 2,
    };
  });
}

test('F11 and the fullscreen button both put the page fullscreen, the picture in its shape', async () => {
  const {context, page, problems} = await openGame();
  await start(page);
  const toggles = [
    {how: 'F11', press: () => page.keyboard.press('F11')},
    {how: 'the button', press: () => page.click('#fullscreen')},
  ];
  const kShown = {shape: 1.333, fills: true, centred: true};
  for (const {how, press} of toggles) {
    await press();
    await page.waitForFunction(() => document.fullscreenElement !== null, null,
        {timeout: kDeadlineMs});
    assert.deepEqual(await shownPicture(page), {fullscreen: 'stage', ...kShown}, how);
    await press();
    await page.waitForFunction(() => document.fullscreenElement === null, null,
        {timeout: kDeadlineMs});
    assert.deepEqual(await shownPicture(page), {fullscreen: null, ...kShown}, how);
  }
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
