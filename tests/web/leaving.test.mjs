// The game's page when it goes or is opened twice, in headless chromium: a reload at the very pass
// a boat is lost keeps its soul and the record; a second tab says in the page that the game is
// open in another tab and takes it over on "Play here", the first tab saying so and taking it
// back; a hidden page writes and plays on when shown; a box holds the game until answered. What is kept is read from the game's own report (window.rowcraftState: our souls on the
// sea and the record, told at the first pass, at a loss and when the page may go).
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {dirname, join, resolve} from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const require = createRequire(import.meta.url);
const {chromium} = require(join(root, 'web/node_modules/playwright-core'));
const {servePage} = require('./PageServer.js');
const {gameShown, kDeadlineMs, openPage, openTab, passesGo} = require('./PageSession.js');

const pageFolder = process.env.ROWCRAFT_WEB_PAGE || join(root, 'build/web/page');
// Each reload waits for a boat sailed unsteered to its loss and for the page to start again, some
// six seconds here: twenty take two minutes.
const kReloads = Number(process.env.ROWCRAFT_WEB_RELOADS || 20);
// The record is kept as text with twelve decimals.
const kRecordDigits = 6;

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

// Our souls and the record as the page last told them.
function kept(page) {
  return page.evaluate(() => ({souls: window.rowcraftState.ourSouls,
    record: window.rowcraftState.record}));
}

function assertKept(actual, expected, when) {
  assert.equal(actual.souls, expected.souls, `souls ${when}`);
  assert.equal(actual.record.toFixed(kRecordDigits), expected.record.toFixed(kRecordDigits),
      `record ${when}`);
}

async function start(page) {
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await passesGo(page, 2);
}

// The panel over the picture: its words and its buttons, or null while none is up.
function panel(page) {
  return page.evaluate(() => {
    const box = document.getElementById('box');
    return box.hidden ? null : {
      title: document.getElementById('box-title').textContent,
      text: document.getElementById('box-text').textContent,
      buttons: [...document.querySelectorAll('#box-buttons button')].map((b) => b.textContent),
    };
  });
}

async function panelSays(page, words) {
  await page.waitForFunction((want) => {
    const box = document.getElementById('box');
    return !box.hidden && document.getElementById('box-text').textContent.includes(want);
  }, words, {timeout: kDeadlineMs});
  return panel(page);
}

test('a reload at the pass a boat is lost keeps its soul and the record', async () => {
  const {context, page, problems} = await openPage(browser, server.url, {until: gameShown});
  let expected = {souls: 0, record: 0};
  for (let reload = 0; ; ++reload) {
    assertKept(await kept(page), expected, `after ${reload} reloads`);
    if (reload === kReloads) {
      break;
    }
    await start(page);
    // The reload is asked from inside the page, in the frame that tells the loss; what the game
    // held then is kept across it in the tab's sessionStorage.
    const navigated = page.waitForEvent('framenavigated', {timeout: kDeadlineMs * 3});
    await page.evaluate(() => {
      const lostBefore = window.rowcraftState.boatsLost;
      const look = () => {
        const s = window.rowcraftState;
        if (s.boatsLost > lostBefore) {
          sessionStorage.setItem('held at the loss', JSON.stringify({souls: s.ourSouls,
            record: s.record}));
          location.reload();
          return;
        }
        requestAnimationFrame(look);
      };
      look();
    });
    await navigated;
    await page.waitForFunction(gameShown, null, {timeout: kDeadlineMs});
    const held = JSON.parse(await page.evaluate(() => sessionStorage.getItem('held at the loss')));
    assert.equal(held.souls, expected.souls + 1, `the lost boat's soul before reload ${reload + 1}`);
    expected = held;
  }
  assert.ok(expected.record > 0, 'the boats sailed some way');
  assert.deepEqual(problems, []);
  await context.close();
});

test('a second tab says the game is open in another tab and takes it over', async () => {
  const {context, page: first, problems} = await openPage(browser, server.url, {until: gameShown});
  await start(first);
  await first.waitForFunction(() => window.rowcraftState.boatsLost >= 1, null,
      {timeout: kDeadlineMs * 3});

  // The page stays answering: its panel is up and a script still runs in it.
  const {page: second} = await openTab(context, server.url);
  const inUse = await panelSays(second, 'rowcraft is already running with this save folder.');
  assert.equal(inUse.title, 'Error!!');
  assert.match(inUse.text, /rowcraft はすでに起動しています！/);
  assert.match(inUse.text, /The game is open in another tab\./);
  assert.deepEqual(inUse.buttons, ['Play here']);
  assert.equal(await second.evaluate(() => 1 + 1), 2);

  // Taken over: the first tab wrote what a quit would before letting go, and the second has it.
  const navigated = second.waitForEvent('framenavigated', {timeout: kDeadlineMs});
  await second.getByRole('button', {name: 'Play here'}).click();
  await navigated;
  const lost = await panelSays(first, 'The game was taken over in another tab.');
  assert.deepEqual(lost.buttons, ['Take it back']);
  const left = await kept(first);
  await second.waitForFunction(gameShown, null, {timeout: kDeadlineMs});
  assert.equal(await panel(second), null);
  assertKept(await kept(second), left, 'in the tab that took the game over');

  // The first tab is held: its game makes no pass and writes nothing more.
  const frame = await first.evaluate(() => window.rowcraftState.frame);
  await start(second);
  await passesGo(second, 30);
  assert.equal(await first.evaluate(() => window.rowcraftState.frame), frame);
  assert.equal(await first.evaluate(() => Module.rowcraftStore.owned), false);

  // And taken back the same way.
  await second.waitForFunction(() => window.rowcraftState.boatsLost >= 1, null,
      {timeout: kDeadlineMs * 3});
  const backAgain = first.waitForEvent('framenavigated', {timeout: kDeadlineMs});
  await first.getByRole('button', {name: 'Take it back'}).click();
  await backAgain;
  await panelSays(second, 'The game was taken over in another tab.');
  const leftAgain = await kept(second);
  await first.waitForFunction(gameShown, null, {timeout: kDeadlineMs});
  assertKept(await kept(first), leftAgain, 'in the tab that took the game back');
  assert.ok(leftAgain.souls >= left.souls + 1, 'the soul lost in the second tab is kept');
  assert.deepEqual(problems, []);
  await context.close();
});

test('a page hidden and shown again plays on after its write', async () => {
  const {context, page, problems} = await openPage(browser, server.url, {until: gameShown});
  await start(page);
  const before = await page.evaluate(() => ({writes: Module.rowcraftStore.writes}));
  // Headless chromium never hides a page of its own: the page is told so as a browser tells it.
  const setVisibility = (state) => page.evaluate((to) => {
    Object.defineProperty(document, 'visibilityState', {value: to, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
  await setVisibility('hidden');
  const hidden = await page.evaluate(() => ({writes: Module.rowcraftStore.writes,
    putAside: localStorage.getItem('rowcraft unkept saves /save') !== null}));
  assert.ok(hidden.writes > before.writes, 'the souls were written when hidden');
  assert.ok(hidden.putAside, 'and put aside at once');
  // The run goes on where it was: no panel, and the game makes its passes.
  await setVisibility('visible');
  await passesGo(page, 30);
  assert.equal(await panel(page), null);
  // The copy that follows takes what was put aside out of localStorage again.
  await page.waitForFunction(() => !Module.rowcraftStore.copying &&
      localStorage.getItem('rowcraft unkept saves /save') === null, null, {timeout: kDeadlineMs});
  assert.deepEqual(problems, []);
  await context.close();
});

test('a box of the game holds its passes until it is answered', async () => {
  const {context, page, problems} = await openPage(browser, server.url, {until: gameShown});
  await start(page);
  await page.evaluate(() => Module.rowcraftShowBox('Error!!', '★実行エラー★\n the test\'s box'));
  const shown = await panel(page);
  assert.deepEqual(shown, {title: 'Error!!', text: '★実行エラー★\n the test\'s box', buttons: ['OK']});
  const frame = await page.evaluate(() => window.rowcraftState.frame);
  const made = await page.evaluate(() => window.rowcraftState.passesMade);
  // Frames go by (the page answers) while no pass is made.
  await page.evaluate(() => new Promise((done) => {
    let frames = 30;
    const next = () => (--frames > 0 ? requestAnimationFrame(next) : done());
    requestAnimationFrame(next);
  }));
  assert.equal(await page.evaluate(() => window.rowcraftState.frame), frame);
  assert.equal(await page.evaluate(() => window.rowcraftState.passesMade), made);
  await page.getByRole('button', {name: 'OK'}).click();
  assert.equal(await panel(page), null);
  await passesGo(page, 10);
  assert.deepEqual(problems, []);
  await context.close();
});
