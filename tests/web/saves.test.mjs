// The saves of the page in headless chromium: what the game saved is there after a reload and
// after the browser is started again; a second tab writes nothing; a storage that is refused or
// full is told where a failed save is told. Driven through the save probe
// (tests/web/SaveProbe.cpp), which reports as one console line what the game would show.
import assert from 'node:assert/strict';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {launchProfile, serveProbe} from './probe-page.mjs';

const kNotSaved = 'The souls and the record are not being saved';

let server;
const profiles = [];

function freshProfile() {
    const folder = mkdtempSync(join(tmpdir(), 'rowcraft-saves-'));
    profiles.push(folder);
    return folder;
}

before(async () => {
    server = await serveProbe();
});

after(() => {
    server.close();
    for (const folder of profiles) rmSync(folder, {recursive: true, force: true});
});

describe('the saves of the page', () => {
    test('a lost boat\'s soul, the record and the settings outlive a reload and a restart',
         async () => {
             const profile = freshProfile();
             let browser = await launchProfile(profile);
             let tab = await browser.open(server.url);
             assert.deepEqual(await tab.firstReport(),
                              {claim: 'claimed', record: '0.0', souls: '0', music: '100', unsaved: ''});
             await tab.call('ProbeLoseBoat', 1234.5);
             await tab.call('ProbeSetMusicVolume', 40);
             await tab.copiesDone();

             await tab.reload();
             const kept =
                 {claim: 'claimed', record: '1234.5', souls: '1', music: '40', unsaved: ''};
             assert.deepEqual(await tab.firstReport(), kept, 'after a reload');

             await browser.close();
             browser = await launchProfile(profile);
             tab = await browser.open(server.url);
             assert.deepEqual(await tab.firstReport(), kept, 'after the browser started again');
             await browser.close();
         });

    test('a second tab says the game is open elsewhere and writes nothing', async () => {
        const browser = await launchProfile(freshProfile());
        const first = await browser.open(server.url);
        assert.equal((await first.firstReport()).claim, 'claimed');
        await first.call('ProbeLoseBoat', 500);
        await first.copiesDone();

        const second = await browser.open(server.url);
        assert.equal((await second.firstReport()).claim, 'in use');
        assert.ok(second.lines.includes('probe: the game is open elsewhere'), second.lines.join('\n'));
        // Were the game to go on, nothing of this tab may reach the storage.
        await second.call('ProbeLoseBoat', 9999);
        await second.call('ProbeSetMusicVolume', 5);
        assert.equal(await second.page.evaluate(() => Module.rowcraftStore.copying), false);

        await first.call('ProbeLoseBoat', 600);
        await first.copiesDone();
        await second.page.close();
        await first.reload();
        assert.deepEqual(await first.firstReport(),
                         {claim: 'claimed', record: '600.0', souls: '2', music: '100', unsaved: ''});
        await browser.close();
    });

    // Each way the browser can refuse its storage from the start.
    const refusals = [
        {
            name: 'opening the database throws',
            script: () => {
                IDBFactory.prototype.open = () => {
                    throw new DOMException('refused by the test', 'SecurityError');
                };
            },
        },
        {
            name: 'opening the database fails later',
            script: () => {
                IDBFactory.prototype.open = function() {
                    const request = new EventTarget();
                    request.error = new DOMException('refused by the test', 'UnknownError');
                    setTimeout(() => request.onerror && request.onerror(new Event('error')));
                    return request;
                };
            },
        },
        {
            name: 'there is no IndexedDB',
            script: () => {
                delete window.indexedDB;
                Object.defineProperty(window, 'indexedDB', {value: undefined});
            },
        },
    ];
    for (const refusal of refusals) {
        test(`a storage refused from the start is told as an unsaved run: ${refusal.name}`,
             async () => {
                 const profile = freshProfile();
                 let browser = await launchProfile(profile);
                 let tab = await browser.open(server.url);
                 await tab.firstReport();
                 await tab.call('ProbeLoseBoat', 300);
                 await tab.copiesDone();
                 await browser.close();

                 browser = await launchProfile(profile, refusal.script);
                 tab = await browser.open(server.url);
                 assert.deepEqual(await tab.firstReport(),
                                  {claim: 'unlocked', record: '0.0', souls: '0', music: '100',
                                   unsaved: kNotSaved});
                 assert.ok(tab.errors.some((line) => line.includes('keeps no saves')),
                           tab.errors.join('\n'));
                 await tab.call('ProbeLoseBoat', 700);
                 await browser.close();

                 // What was kept before stays as it was.
                 browser = await launchProfile(profile);
                 tab = await browser.open(server.url);
                 assert.deepEqual(await tab.firstReport(),
                                  {claim: 'claimed', record: '300.0', souls: '1', music: '100',
                                   unsaved: ''});
                 await browser.close();
             });
    }

    test('a storage that fills up is told at the next save, and no longer once it takes them again',
         async () => {
             const browser = await launchProfile(freshProfile(), () => {
                 const put = IDBObjectStore.prototype.put;
                 IDBObjectStore.prototype.put = function(...args) {
                     if (window.storageFull) {
                         throw new DOMException('full by the test', 'QuotaExceededError');
                     }
                     return put.apply(this, args);
                 };
             });
             const tab = await browser.open(server.url);
             await tab.firstReport();
             await tab.page.evaluate(() => { window.storageFull = true; });
             await tab.call('ProbeLoseBoat', 100);
             await tab.copiesDone();
             assert.match(await tab.page.evaluate(() => Module.rowcraftStore.failure),
                          /QuotaExceededError/);
             await tab.call('ProbeLoseBoat', 200);
             assert.equal((await tab.report()).unsaved, kNotSaved);
             assert.ok(tab.errors.some((line) => line.includes('could not be saved')),
                       tab.errors.join('\n'));

             await tab.page.evaluate(() => { window.storageFull = false; });
             await tab.copiesDone();
             await tab.call('ProbeLoseBoat', 300);
             await tab.copiesDone();
             await tab.call('ProbeLoseBoat', 400);
             await tab.copiesDone();
             assert.equal((await tab.report()).unsaved, '');
             await tab.reload();
             assert.deepEqual(await tab.firstReport(),
                              {claim: 'claimed', record: '400.0', souls: '4', music: '100', unsaved: ''});
             await browser.close();
         });
});
