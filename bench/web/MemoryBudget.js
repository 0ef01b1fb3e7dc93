// The page's memory with a large sea of souls in its save folder: the wasm memory (the game's
// whole heap; it only ever grows), the JS heap (CDP's Performance.getMetrics) and the resident
// memory of the page's renderer process (Linux's /proc), once the souls are read (the first
// frame) and at most over a stretch of play, in which lost boats save the whole sea. Each count
// of souls runs in a fresh browser; 0 gives the empty sea to compare with.
//   node bench/web/MemoryBudget.js [souls...]      after tools/web; 0 and 1000000 souls
'use strict';
const fs = require('node:fs');
const sea = require('./SoulsSea.js');

const kPlaySeconds = 20;

function megabytes(bytes) {
  return (bytes / 1048576).toFixed(1) + ' MiB';
}

function processes() {
  const all = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const status = fs.readFileSync(`/proc/${name}/status`, 'utf8');
      const field = (key) => {
        const found = status.match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'));
        return found ? Number(found[1]) : 0;
      };
      all.push({
        pid: Number(name), rssKb: field('VmRSS'), peakKb: field('VmHWM'),
        // A process may rewrite its title, its words then one string with spaces.
        line: fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split(/[\0 ]+/),
      });
    } catch (error) {
      // gone meanwhile
    }
  }
  return all;
}

// The renderers of the browser started on `profile` but its own pages' (the game's is the
// largest).
function renderers(profile) {
  return processes().filter((p) => p.line.includes('--type=renderer') &&
      p.line.includes(`--user-data-dir=${profile}`) && !p.line.includes('--top-chrome-webui'));
}

async function measure(page, cdp, profile) {
  const wasm = await page.evaluate(() => wasmMemory.buffer.byteLength);
  const {metrics} = await cdp.send('Performance.getMetrics');
  const metric = (name) => metrics.find((m) => m.name === name).value;
  const renderer = renderers(profile).sort((a, b) => b.rssKb - a.rssKb)[0] || {rssKb: 0, peakKb: 0};
  return {
    wasm, jsUsed: metric('JSHeapUsedSize'), jsTotal: metric('JSHeapTotalSize'),
    rss: renderer.rssKb * 1024, peak: renderer.peakKb * 1024,
  };
}

function describe(m) {
  return `wasm ${megabytes(m.wasm)}, JS heap ${megabytes(m.jsUsed)} used of ` +
      `${megabytes(m.jsTotal)}, wasm + JS heap ${megabytes(m.wasm + m.jsTotal)}; ` +
      `renderer resident ${megabytes(m.rss)}`;
}

async function measureSea(server, souls) {
  const {profile, bytes} = await sea.profileWithSouls(server, souls);
  const {context, page, notices} = await sea.openSea(server, profile, bytes);
  try {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const loaded = await measure(page, cdp, profile);
    await sea.startVoyage(page);
    const most = {...loaded};
    for (let second = 0; second < kPlaySeconds; ++second) {
      await page.waitForTimeout(1000);
      const now = await measure(page, cdp, profile);
      for (const key of Object.keys(most)) most[key] = Math.max(most[key], now[key]);
    }
    console.log(`${souls} souls (items file ${megabytes(bytes)}), machine load ${sea.loadText()}`);
    console.log(`  souls read, first frame: ${describe(loaded)}`);
    console.log(`  most over ${kPlaySeconds} s of play: ${describe(most)}; ` +
        `renderer's peak resident ${megabytes(most.peak)}`);
    if (notices.length > 0) console.log('  the page said:\n    ' + notices.join('\n    '));
    return most;
  } finally {
    await context.close();
    sea.removeProfile(profile);
  }
}

async function main() {
  const counts = process.argv.length > 2 ? process.argv.slice(2).map(Number) : [0, 1000000];
  await sea.withServer(async (server) => {
    for (const souls of counts) {
      await measureSea(server, souls);
    }
  });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
