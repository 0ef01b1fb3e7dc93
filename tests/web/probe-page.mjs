// What the browser tests of the saves share: a server for the save probe's page, a chromium with a
// profile of its own (kept across launches, as a player's is), and tabs that collect the probe's
// report lines.
import {readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {extname, join, resolve} from 'node:path';
import {createRequire} from 'node:module';
import {fileURLToPath} from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const root = resolve(here, '../..');
const require = createRequire(join(root, 'web/package.json'));
const {chromium} = require('playwright-core');

// Where tools/web built the probe.
const buildFolder = process.env.ROWCRAFT_WEB_BUILD || join(root, 'build/web');
// Only a guard against a hang: every wait below ends on a state, long before this.
const kHangGuardMs = 60000;

const page = `<!doctype html>
<meta charset="utf-8">
<title>rowcraft saves</title>
<script>var Module = {};</script>
<script src="rowcraft-save-probe.js"></script>
`;

const types = {'.js': 'text/javascript', '.wasm': 'application/wasm'};

// Serves the page and the probe's two files on loopback; resolves once listening.
export function serveProbe() {
    const server = createServer((request, response) => {
        const name = new URL(request.url, 'http://here').pathname;
        if (name === '/') {
            response.writeHead(200, {'content-type': 'text/html'});
            response.end(page);
            return;
        }
        if (!['/rowcraft-save-probe.js', '/rowcraft-save-probe.wasm'].includes(name)) {
            response.writeHead(404);
            response.end();
            return;
        }
        response.writeHead(200, {'content-type': types[extname(name)]});
        response.end(readFileSync(join(buildFolder, name)));
    });
    return new Promise((resolvePromise) => {
        server.listen(0, '127.0.0.1', () => {
            server.url = `http://127.0.0.1:${server.address().port}/`;
            resolvePromise(server);
        });
    });
}

// "probe: claim=claimed record=1.0 souls=1 music=100 unsaved=" as its fields.
function parseReport(line) {
    const match = /^probe: claim=(.*) record=(\S+) souls=(\S+) music=(\S+) unsaved=(.*)$/.exec(line);
    if (!match) return null;
    const [, claim, record, souls, music, unsaved] = match;
    return {claim, record, souls, music, unsaved};
}

class Tab {
    constructor(page) {
        this.page = page;
        this.lines = [];
        this.errors = [];
        this.reportsSeen = 0;
        page.on('console', (message) => {
            this.lines.push(message.text());
            if (message.type() === 'error' || message.type() === 'warning') {
                this.errors.push(message.text());
            }
        });
        page.on('pageerror', (error) => this.errors.push(String(error)));
    }

    reports() {
        return this.lines.map(parseReport).filter(Boolean);
    }

    // The next report line after those seen so far.
    async nextReport() {
        const wanted = this.reportsSeen + 1;
        const guard = Date.now() + kHangGuardMs;
        while (this.reports().length < wanted) {
            if (Date.now() > guard) {
                throw new Error('no report from the probe:\n' + this.lines.join('\n'));
            }
            await new Promise((resolvePromise) => setTimeout(resolvePromise, 20));
        }
        this.reportsSeen = wanted;
        return this.reports()[wanted - 1];
    }

    // What the probe reports once it has started.
    firstReport() {
        return this.nextReport();
    }

    async report() {
        await this.call('ProbeReport');
        return this.nextReport();
    }

    call(name, ...args) {
        return this.page.evaluate(([name, args]) => Module['_' + name](...args), [name, args]);
    }

    // Every copy into the browser's storage started so far has ended.
    copiesDone() {
        return this.page.waitForFunction(() => !Module.rowcraftStore.copying, null,
                                         {timeout: kHangGuardMs});
    }

    async reload() {
        this.lines = [];
        this.errors = [];
        this.reportsSeen = 0;
        await this.page.reload();
    }
}

// A chromium keeping its profile in `profile`; `initScript`, when given, runs in every page
// before the page's own scripts.
export async function launchProfile(profile, initScript) {
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: process.env.ROWCRAFT_CHROMIUM || '/usr/bin/chromium',
        headless: true,
    });
    if (initScript) await context.addInitScript(initScript);
    return {
        async open(url) {
            const tab = new Tab(await context.newPage());
            await tab.page.goto(url);
            return tab;
        },
        close: () => context.close(),
    };
}
