// The web build's music in node: our sequencer drives FluidSynth's wasm build (js-synthesizer's)
// through src/midi/FluidEngineWeb.cpp, as in the page, and the samples that come back are
// measured. Each run prints the level of every half second (tests/web/MusicRender.cpp).
'use strict';
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');

const root = path.resolve(__dirname, '../..');
const program = path.join(process.env.ROWCRAFT_WEB_BUILD || path.join(root, 'build/web'),
    'rowcraft-music-render.js');
const soundFont = process.env.ROWCRAFT_WEB_SOUNDFONT || '/usr/share/sounds/sf2/TimGM6mb.sf2';
const piece = path.join(root, 'res/bgm/seaward.mid');
const kNormalLevel = -39;
// Well under anything a piece plays, well over the rounding noise of silence.
const kHeard = 1e-3;
const kSilent = 1e-5;

// The level of each half second: [left rms, right rms, peak].
function render(song, seconds, level, stopAt) {
  const args = ['--no-experimental-fetch', program, soundFont, song, String(seconds),
    String(level)];
  if (stopAt !== undefined) {
    args.push(String(stopAt));
  }
  const output = execFileSync(process.execPath, args, {encoding: 'utf8', timeout: 120000});
  return JSON.parse(output).windows;
}

function loudest(windows) {
  return Math.max(...windows.map(([left, right]) => Math.max(left, right)));
}

test('the build and the SoundFont are there', () => {
  assert.ok(fs.existsSync(program), `${program} (tools/web builds it)`);
  assert.ok(fs.existsSync(soundFont), `${soundFont} (timgm6mb-soundfont)`);
});

test('our piece is heard in both channels from its first second to past its loop', () => {
  const windows = render(piece, 40, kNormalLevel);
  windows.slice(1).forEach(([left, right], index) => {
    assert.ok(left > kHeard && right > kHeard,
        `half second ${index + 1}: ${left}, ${right} (left, right rms)`);
  });
  assert.ok(windows.every(([, , peak]) => peak <= 1), 'no sample past full scale');
});

// Master levels as the game's volume settings send them; each is the normal level's loudness
// moved by as many decibels as it lies from it, and -127 is silence.
const levels = [
  {level: -59, decibels: -20},
  {level: -45, decibels: -6},
  {level: -33, decibels: 6},
];

test('the master level reaches the synthesiser', async (t) => {
  const normal = loudest(render(piece, 6, kNormalLevel));
  for (const {level, decibels} of levels) {
    await t.test(`level ${level}`, () => {
      const ratio = loudest(render(piece, 6, level)) / normal;
      const expected = 10 ** (decibels / 20);
      assert.ok(Math.abs(ratio / expected - 1) < 0.05, `${ratio} against ${expected}`);
    });
  }
  await t.test('level -127 is silence', () => {
    const peaks = render(piece, 6, -127).map(([, , peak]) => peak);
    assert.ok(peaks.every((peak) => peak < kSilent), peaks.join(', '));
  });
});

// The sound after a note lets go or the piece stops must die away: notes left hanging mean a
// message that did not reach the synthesiser as what it is.
const endings = [
  {name: 'a note let go by note off', song: 'note:0x80'},
  {name: 'a note let go by note on at velocity 0', song: 'note:0x90'},
  {name: 'the piece stopped', song: piece, stopAt: 3},
];

test('what ends falls silent', async (t) => {
  for (const {name, song, stopAt} of endings) {
    await t.test(name, () => {
      const windows = render(song, 8, kNormalLevel, stopAt);
      assert.ok(windows[0][2] > kHeard, `first half second: peak ${windows[0][2]}`);
      const last = windows.at(-1)[2];
      assert.ok(last < kSilent, `last half second: peak ${last}`);
    });
  }
});
