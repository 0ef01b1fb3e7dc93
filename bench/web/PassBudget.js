// How many of the passes due the page makes on their slot over a minute of play with a large sea
// of souls in its save folder (the budget: 95 %). The game's loop tells, in window.rowcraftState,
// the passes due since play began (60 a second), those made, those made late to catch up (only
// the last pass of a browser frame draws: it is the one on its slot), those dropped past the
// catch-up, and the time the passes took. The boat sails unsteered, so boats are lost now and
// then, and each lost boat saves the whole sea, as in play.
//   node bench/web/PassBudget.js [souls] [seconds]      after tools/web; 100000 souls, 60 s
'use strict';
const sea = require('./SoulsSea.js');

function percent(part, whole) {
  return (100 * part / whole).toFixed(2) + ' %';
}

// The loop's counters, the browser's frames and the souls files the game saved so far.
function sample(page) {
  return page.evaluate(() => ({...window.rowcraftState, ...window.budgetWatch}));
}

// Counts the browser's animation frames and the game's saves of the souls from now on.
function watch(page) {
  return page.evaluate(() => {
    const counts = {browserFrames: 0, soulSaves: 0};
    window.budgetWatch = counts;
    const tick = () => {
      ++counts.browserFrames;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    const store = Module.rowcraftStore;
    const written = store.written;
    store.written = (path) => {
      if (path.endsWith('/items.dat')) {
        ++counts.soulSaves;
      }
      return written(path);
    };
  });
}

function report(souls, seconds, from, to, loads) {
  const due = to.passesDue - from.passesDue;
  const made = to.passesMade - from.passesMade;
  const late = to.passesLate - from.passesLate;
  const dropped = to.passesDropped - from.passesDropped;
  const frames = to.browserFrames - from.browserFrames;
  const workMs = to.passWorkMs - from.passWorkMs;
  console.log(`${souls} souls, ${seconds} s of play (machine load ${loads.join(' → ')})`);
  console.log(`passes due ${due.toFixed(1)}; on their slot ${made - late} ` +
      `(${percent(made - late, due)}); made ${made} (${percent(made, due)}), ` +
      `${late} of them late to catch up; dropped ${dropped.toFixed(1)} (${percent(dropped, due)})`);
  console.log(`browser frames ${frames} (${(frames / seconds).toFixed(1)} a second); the passes ` +
      `took ${(workMs / frames).toFixed(2)} ms a frame, ${(workMs / made).toFixed(2)} ms a pass ` +
      `(${percent(workMs, seconds * 1000)} of the time); ` +
      `boats lost and the souls saved ${to.soulSaves - from.soulSaves} times`);
}

async function main() {
  const souls = Number(process.argv[2] || 100000);
  const seconds = Number(process.argv[3] || 60);
  await sea.withServer(async (server) => {
    const {profile, bytes} = await sea.profileWithSouls(server, souls);
    const {context, page, notices} = await sea.openSea(server, profile, bytes);
    try {
      await watch(page);
      await sea.startVoyage(page);
      const loads = [sea.loadText()];
      const from = await sample(page);
      await page.waitForTimeout(seconds * 1000);
      const to = await sample(page);
      loads.push(sea.loadText());
      report(souls, seconds, from, to, loads);
      if (notices.length > 0) {
        console.log('the page said:\n  ' + notices.join('\n  '));
      }
    } finally {
      await context.close();
      sea.removeProfile(profile);
    }
  });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
