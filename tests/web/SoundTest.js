// Sound in headless Chromium, in the game's page and in the sound check's
// (tests/web/SoundCheck.cpp: the effects and the music alone): nothing sounds before the player's
// first gesture; after it the music (our sequencer through FluidSynth's wasm build) and the
// effects (our mixer through SDL) reach the output, and in the game the music volume setting
// reaches the music. Everything is read from the page's audio graph
// (rowcraftSound.peaks(): analysers on the music's node and on SDL's) and its state, never from
// time passing.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test, before, after} = require('node:test');

const root = path.resolve(__dirname, '../..');
const {chromium} = require(path.join(root, 'web/node_modules/playwright-core'));
const {servePage} = require('./PageServer.js');
const {kDeadlineMs, openPage, loopPassesGo} = require('./PageSession.js');

const build = process.env.ROWCRAFT_WEB_BUILD || path.join(root, 'build/web');
// Each page, the element a player clicks first in it, and why it makes effects.
const pages = [
  {name: 'the sound check', folder: path.join(build, 'sound-check'), start: '#canvas',
    effects: 'an effect every half second'},
  {name: 'the game', folder: path.join(build, 'page'), start: '#start',
    effects: 'the boat sails unsteered until a rock or its power ends it, with a sound either way'},
];
// Well under anything the music or an effect plays, well over the rounding noise of silence.
const kHeard = 1e-3;
const kSilent = 1e-5;

let browser;

before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.ROWCRAFT_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // A browser may let a page's audio run before any gesture (Chromium does at times, counting
    // an activation no one made); here it always does, and the pages must still hold their sound
    // until the player's first gesture.
    args: ['--autoplay-policy=no-user-gesture-required'],
  });
});

after(async () => {
  await browser?.close();
});

// A fresh page with its program running and the SoundFont in.
function openSoundPage(server) {
  return openPage(browser, server.url, {until: () => window.Module && window.Module.soundFontReady});
}

function sound(page) {
  return page.evaluate(() => ({
    state: rowcraftSound.context.state,
    started: rowcraftSound.started,
    musicBlocks: rowcraftSound.musicBlocks,
    ...rowcraftSound.peaks(),
  }));
}

// Waits until the loudest sample of `source` ('music' or 'effects') now leaving passes `above`
// (or, with `below`, falls under it); `why` says why it should.
async function untilPeak(page, source, {above, below, why}) {
  try {
    await page.waitForFunction(([name, low, high]) => {
      const peak = rowcraftSound.peaks()[name];
      return low !== null ? peak > low : peak < high;
    }, [source, above ?? null, below ?? null], {timeout: kDeadlineMs, polling: 20});
  } catch (error) {
    throw new Error(`${source} never went ${above ? 'above ' + above : 'below ' + below}` +
        `${why ? ' (' + why + ')' : ''}: ${error.message}`);
  }
}

// Presses `key` `times` times, each counted by the game before the next: presses of one key
// between two pumps of events are one tap, as on the desktop.
async function pressTimes(page, key, times) {
  for (let i = 0; i < times; ++i) {
    await page.keyboard.press(key);
    await loopPassesGo(page, 2);
  }
}

for (const {name, folder, start, effects} of pages) {
  const built = fs.existsSync(path.join(folder, 'index.html'));
  test(`${name}: silent before the first gesture, music and effects after a click`,
      {skip: !built && `${folder} is not built (tools/web)`}, async () => {
        const server = await servePage(folder);
        const {context, page, problems} = await openSoundPage(server);
        try {
          await page.waitForFunction(() => rowcraftSound.context.state === 'suspended', null,
              {timeout: kDeadlineMs});
          const before = await sound(page);
          assert.equal(before.started, false);
          assert.equal(before.musicBlocks, 0, 'no music rendered before the gesture');
          assert.equal(before.music, 0);
          assert.equal(before.effects, 0);

          await page.click(start, {force: true});  // the game's page hides its line at the press
          await page.waitForFunction(() => rowcraftSound.started, null, {timeout: kDeadlineMs});
          assert.equal((await sound(page)).state, 'running');
          await untilPeak(page, 'music', {above: kHeard});
          await untilPeak(page, 'effects', {above: kHeard, why: effects});
          assert.deepEqual(problems, []);
        } finally {
          await context.close();
          await server.close();
        }
      });
}

const game = pages[1];
test('the game: the music volume setting reaches the music',
    {skip: !fs.existsSync(path.join(game.folder, 'index.html')) && 'the game page is not built'},
    async () => {
      const server = await servePage(game.folder);
      const {context, page, problems} = await openSoundPage(server);
      try {
        await page.click(game.start, {force: true});
        await untilPeak(page, 'music', {above: kHeard});
        // The settings open on the music's row; each Left is a step of ten down.
        await pressTimes(page, 'F1', 1);
        await pressTimes(page, 'ArrowLeft', 10);
        await untilPeak(page, 'music', {below: kSilent});
        await pressTimes(page, 'ArrowRight', 10);
        await untilPeak(page, 'music', {above: kHeard});
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
        await server.close();
      }
    });
