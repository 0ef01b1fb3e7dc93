// The page's harbour exchange in headless chromium, across origins: a page on one origin posts a
// soul to a harbour on another and fetches it back when the harbour names the page's origin
// (--allow-origin); a harbour that does not is refused by the browser, and nothing of the post
// reaches its database. Checks what the page says on its console and what the harbours hold.
// Last, the game's own page, given a harbour in its address, shares its first lost boat's soul.
//   node tests/web/harbour.mjs BUILD_WEB HARBOUR_EXE
// BUILD_WEB holds rowcraft-harbour-probe.{js,wasm} (tools/web's build folder), HARBOUR_EXE is
// the desktop's rowcraft-harbour. Deadlines are guards against a hang only.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '../../web/package.json'));
const { chromium } = require('playwright-core');
const { servePage } = require(join(here, 'PageServer.js'));
const { gameShown, openPage } = require(join(here, 'PageSession.js'));

const [buildWeb, harbourExe] = process.argv.slice(2);
if (!buildWeb || !harbourExe) {
    console.error('usage: node tests/web/harbour.mjs BUILD_WEB HARBOUR_EXE');
    process.exit(2);
}
const guardMs = 60000;

const page = `<!doctype html><meta charset="utf-8"><title>harbour probe</title>
<script>
var Module = {
  arguments: ['harbour', 'souls'].map((name) => new URLSearchParams(location.search).get(name)),
  print: (line) => console.log(line),
  printErr: (line) => console.error(line),
};
</script>
<script src="rowcraft-harbour-probe.js"></script>`;

const files = {
    '/': ['text/html', () => page],
    '/rowcraft-harbour-probe.js': ['text/javascript',
        () => readFileSync(join(buildWeb, 'rowcraft-harbour-probe.js'))],
    '/rowcraft-harbour-probe.wasm': ['application/wasm',
        () => readFileSync(join(buildWeb, 'rowcraft-harbour-probe.wasm'))],
};

function serve() {
    const server = createServer((request, response) => {
        const file = files[new URL(request.url, 'http://page').pathname];
        if (!file) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'Content-Type': file[0] }).end(file[1]());
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A harbour on a free loopback port; resolves once it says where it listens.
function startHarbour(folder, extra) {
    const child = spawn(harbourExe, ['--listen', '127.0.0.1:0', '--database',
        `sqlite:${join(folder, 'souls.db')}`, ...extra], { stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    return new Promise((resolve, reject) => {
        const guard = setTimeout(() => reject(new Error(`no harbour: ${log}`)), guardMs);
        child.stderr.on('data', (chunk) => {
            log += chunk;
            const found = /listening on 127\.0\.0\.1:(\d+)/.exec(log);
            if (found) {
                clearTimeout(guard);
                resolve({ child, url: `http://127.0.0.1:${found[1]}`, log: () => log });
            }
        });
        child.on('exit', () => reject(new Error(`the harbour ended: ${log}`)));
    });
}

// What the page says until the probe is done.
async function runProbe(browser, pageOrigin, harbourUrl, souls) {
    const tab = await browser.newPage();
    const lines = [];
    const done = new Promise((resolve) => {
        tab.on('console', (message) => {
            lines.push(message.text());
            if (message.text() === 'probe done') resolve();
        });
    });
    await tab.goto(`${pageOrigin}/?harbour=${encodeURIComponent(harbourUrl)}&souls=${souls}`);
    await Promise.race([done, new Promise((_, reject) => setTimeout(
        () => reject(new Error(`the probe did not finish: ${lines.join('\n')}`)), guardMs))]);
    await tab.close();
    return lines;
}

async function health(harbour) {
    return (await fetch(`${harbour.url}/v1/health`)).json();
}

// The game's page at ?harbour=URL, started by a click, sails its boat unsteered until a rock or
// its power ends it; the lost boat's soul must reach the harbour, which names the page's origin.
async function gameShares(browser, folder) {
    const game = await servePage(join(buildWeb, 'page'));
    const harbour = await startHarbour(folder, ['--allow-origin', new URL(game.url).origin]);
    const { context, page: tab, problems } = await openPage(browser,
        `${game.url}?harbour=${encodeURIComponent(harbour.url)}`,
        { until: gameShown });
    try {
        await tab.click('#start', { force: true });
        const deadline = Date.now() + 3 * guardMs;  // a guard only: the boat's life is the wait
        while ((await health(harbour)).souls === 0) {
            assert.ok(Date.now() < deadline, `no soul reached the harbour:\n${harbour.log()}`);
            await tab.waitForTimeout(500);
        }
        assert.deepEqual(problems, []);
    } finally {
        await context.close();
        harbour.child.kill('SIGTERM');
        await game.close();
    }
}

const folder = mkdtempSync(join(tmpdir(), 'rowcraft-harbour-web-'));
const server = await serve();
const pageOrigin = `http://127.0.0.1:${server.address().port}`;
const harbours = [];
let browser;
try {
    const cases = [
        { name: 'a harbour that names the page\'s origin', allow: true },
        // The client waits as long as a busy harbour asks: the page must see its Retry-After.
        { name: 'a busy harbour that names the page\'s origin', allow: true, souls: 2,
          extra: ['--player-souls-per-minute', '1'] },
        { name: 'a harbour that names another origin', allow: false,
          extra: ['--allow-origin', 'http://elsewhere.example'] },
        { name: 'a harbour that names none', allow: false, extra: [] },
    ];
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
    for (const c of cases) {
        const sub = mkdtempSync(join(folder, 'sea-'));
        const harbour = await startHarbour(sub,
            [...(c.allow ? ['--allow-origin', pageOrigin] : []), ...(c.extra ?? [])]);
        harbours.push(harbour);
        const lines = await runProbe(browser, pageOrigin, harbour.url, c.souls ?? 1);
        const said = (what) => lines.find((line) => line.startsWith(`${what} `)) ?? '';
        const context = `${c.name}:\n${lines.join('\n')}\n${harbour.log()}`;
        if (c.allow && c.souls) {
            assert.match(said('post'), /^post 429 .*\(retry after\)$/, context);
            assert.equal((await health(harbour)).souls, 0, context);
        } else if (c.allow) {
            assert.equal(said('post'), 'post 200 {"accepted":1}', context);
            assert.match(said('fetch'), /^fetch 200 .*"x":1000/, context);
            assert.equal((await health(harbour)).souls, 1, context);
        } else {
            // The browser keeps the answers from the page: no status, and the post's preflight
            // stopped it before its body left the page.
            assert.match(said('post'), /^post 0 no answer/, context);
            assert.match(said('fetch'), /^fetch 0 no answer/, context);
            assert.equal((await health(harbour)).souls, 0, context);
            assert.doesNotMatch(harbour.log(), /POST \/v1\/souls/, context);
        }
        console.log(`ok: ${c.name}`);
    }
    await gameShares(browser, mkdtempSync(join(folder, 'sea-')));
    console.log('ok: the game\'s page shares a lost boat\'s soul');
} finally {
    await browser?.close();
    for (const harbour of harbours) harbour.child.kill('SIGTERM');
    server.close();
    rmSync(folder, { recursive: true, force: true });
}
