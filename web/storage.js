// The page's save folder lives in the browser's storage (IndexedDB): it is read in before the game
// starts, and copied back after every save the game finishes (kit/WriteBackWeb.cpp asks) and when
// the page is hidden or closed. One tab at a time keeps it: the browser's lock on it is held for
// the page's whole life; a tab that cannot have it mounts nothing and copies nothing back, and the
// game hears "held elsewhere" from its folder lock (kit/FilesLockWeb.cpp), as from a save folder
// locked by another copy on the desktop.
//
// Such a tab may take the saves over ("Play here", on the game's box): it reloads asking the
// tab that has them to let go, which writes what a quit would, copies it into the storage, gives
// up the lock and says it was taken over, keeping nothing more until the player takes it back.
//
// A page may go at any moment once hidden (a reload, a closed tab), and the storage's copy takes
// longer than a page that goes is given. So when hidden the game writes what a quit would
// (kit/HostWeb.cpp), and the files written since the last finished copy are also put, at once,
// in the page's localStorage; the next start puts them back in the folder, and they leave
// localStorage once a copy made after them has finished.
//
// A page may set Module.rowcraftSaveFolder before this runs: the folder the game saves into,
// "/save" when not given (the game's ./save, run from the root).
Module['rowcraftStore'] = (() => {
    const folder = Module['rowcraftSaveFolder'] || '/save';
    const lockName = 'rowcraft save folder ' + folder;
    // Kept in sessionStorage across the reload of a tab that takes the saves over.
    const takeOverKey = 'rowcraft take over ' + folder;
    // The files not yet copied into the storage when the page was last hidden.
    const unkeptKey = 'rowcraft unkept saves ' + folder;
    // A reload's old page may still hold the lock for a moment while the new one starts.
    const kLockWaitMs = 3000;
    // A tab asked to let go writes and copies its saves first; one that does not answer (hung, or
    // of an older page) has the lock taken from it after this.
    const kTakeOverWaitMs = 10000;
    // An answer that never comes (a full disk can leave a transaction so) counts as a refusal.
    const kStorageAnswerMs = 15000;

    const store = {
        folder,
        owned: false,  // this tab holds the lock
        elsewhere: false,  // another tab held it when this one asked
        takenOver: false,  // another tab took it from this one
        refused: '',   // why the browser keeps nothing for this page; empty when it does
        failure: '',   // why the last copy into the browser's storage failed; empty while all is well
        copying: false,
        copyAgain: false,
        copyRun: Promise.resolve(),
        told: new Set(),
        // Files written and not yet in a finished copy: path -> the number of the write.
        unkept: new Map(),
        writes: 0,
        // The number of the last write put in localStorage, 0 when none is there.
        unkeptWrite: 0,
        letGo: null,  // gives up the lock
    };
    const channel = window.BroadcastChannel ? new BroadcastChannel(lockName) : null;

    function describe(error) {
        if (!error) return 'no reason given';
        if (error.name && error.message) return error.name + ': ' + error.message;
        return String(error.message || error.name || error);
    }

    function tellOnce(text) {
        if (!store.told.has(text)) {
            store.told.add(text);
            console.error('rowcraft: ' + text);
        }
    }

    // Resolves to '' once `start` has called back without an error, or to the reason.
    function answered(start) {
        return new Promise((resolve) => {
            const guard = setTimeout(() => resolve('the browser\'s storage did not answer'),
                                     kStorageAnswerMs);
            const done = (reason) => {
                clearTimeout(guard);
                resolve(reason);
            };
            try {
                start(done);
            } catch (error) {
                done(describe(error));
            }
        });
    }

    function askedToTakeOver() {
        try {
            const asked = sessionStorage.getItem(takeOverKey) === '1';
            sessionStorage.removeItem(takeOverKey);
            return asked;
        } catch (error) {
            return false;
        }
    }

    // The lock is held until the page goes or another tab takes it over. Asked to take over, the
    // tab that has it is told to let go, and its lock is taken from it if it does not.
    function takeLock() {
        if (!navigator.locks) {
            tellOnce('this browser has no locks: another tab of the game could share the saves');
            return Promise.resolve(true);
        }
        const takingOver = askedToTakeOver();
        if (takingOver && channel) channel.postMessage('let go');
        return new Promise((resolve) => {
            const hold = () => {
                resolve(true);
                return new Promise((release) => {
                    store.letGo = release;
                });
            };
            // Once held, a refusal means that another tab took the lock by force.
            const lostOrRefused = (more) => () => {
                if (store.owned) {
                    takenOver();
                } else if (more) {
                    more();
                } else {
                    resolve(false);
                }
            };
            const take = () => navigator.locks.request(lockName, {steal: true}, hold)
                                   .catch(lostOrRefused(null));
            navigator.locks
                .request(lockName,
                         {signal: AbortSignal.timeout(takingOver ? kTakeOverWaitMs : kLockWaitMs)},
                         hold)
                .catch(lostOrRefused(takingOver ? take : null));
        });
    }

    // Reloads this tab to play here, the other tab letting go of the saves first.
    function takeOver() {
        try {
            sessionStorage.setItem(takeOverKey, '1');
        } catch (error) {
            // Without it the reload waits for the other tab as at first.
        }
        location.reload();
    }

    function takenOver() {
        store.owned = false;
        store.takenOver = true;
        store.letGo = null;
        const show = Module['rowcraftShowPanel'];
        if (show) {
            show('rowcraft', 'The game was taken over in another tab.\n' +
                 'Nothing more is saved in this tab.', [{label: 'Take it back', act: takeOver}]);
        }
    }

    // Another tab asked for the saves: what a quit would write is written and copied first.
    async function handOver() {
        if (!store.owned || !store.letGo) return;
        const letGo = store.letGo;
        // Nothing sails on here after the write: the other tab starts from it.
        Module['rowcraftHeld'] = true;
        keepBeforeLeaving();
        await copyBack();
        takenOver();
        letGo();
    }

    // IDBFS says some refusals as no error at all, so the database is opened here first, with
    // every way it can fail heard.
    function openDatabase(done) {
        const request = indexedDB.open(folder);
        request.onsuccess = () => {
            request.result.close();
            done('');
        };
        request.onerror = (event) => {
            event.preventDefault();
            done(describe(request.error));
        };
    }

    function copy(populate) {
        return answered((done) => FS.syncfs(populate, (error) => done(error ? describe(error) : '')));
    }

    // Bytes as a string of char codes 0-255, as localStorage keeps strings alone.
    function bytesToText(bytes) {
        let text = '';
        for (let at = 0; at < bytes.length; at += 0x8000) {
            text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
        }
        return text;
    }

    function textToBytes(text) {
        const bytes = new Uint8Array(text.length);
        for (let at = 0; at < text.length; ++at) bytes[at] = text.charCodeAt(at);
        return bytes;
    }

    function forgetUnkept() {
        store.unkeptWrite = 0;
        try {
            localStorage.removeItem(unkeptKey);
        } catch (error) {
            // nothing there to forget
        }
    }

    // At once, as the page may be gone before any copy ends.
    function putUnkeptAside() {
        if (!store.unkept.size) return;
        const files = {};
        for (const path of store.unkept.keys()) {
            try {
                files[path] = bytesToText(FS.readFile(path));
            } catch (error) {
                // gone since: nothing of it to keep
            }
        }
        try {
            localStorage.setItem(unkeptKey, JSON.stringify(files));
            store.unkeptWrite = store.writes;
        } catch (error) {
            tellOnce('the last saves may not outlive this page (' + describe(error) + ')');
        }
    }

    // What an earlier page put aside goes back into the folder, newer than the storage's copy.
    function takeUnkeptBack() {
        let files = null;
        try {
            files = JSON.parse(localStorage.getItem(unkeptKey) || 'null');
        } catch (error) {
            tellOnce('the saves put aside could not be read (' + describe(error) + ')');
        }
        if (!files) return;
        for (const path of Object.keys(files)) {
            if (!inFolder(path)) continue;
            try {
                FS.mkdirTree(PATH.dirname(path));
                FS.writeFile(path, textToBytes(files[path]));
                store.unkept.set(path, ++store.writes);
            } catch (error) {
                tellOnce('a save put aside could not be put back (' + describe(error) + ')');
            }
        }
        store.unkeptWrite = store.writes;
    }

    // When the page may go: the game writes what a quit would, all of it put aside at once and
    // copied into the storage as soon as may be.
    function keepBeforeLeaving() {
        if (!store.owned || store.refused) return;
        if (Module['calledRun'] && Module['_rowcraft_keep_saves']) Module['_rowcraft_keep_saves']();
        putUnkeptAside();
        copyBack();
    }

    async function start() {
        store.owned = await takeLock();
        store.elsewhere = !store.owned;
        if (!store.owned) return;
        try {
            FS.mkdir(folder);
        } catch (error) {
            // there already
        }
        store.refused = await answered(openDatabase);
        if (!store.refused) {
            FS.mount(IDBFS, {}, folder);
            store.refused = await copy(true);
        }
        if (store.refused) {
            // Nothing is copied back: what the game holds in memory must not replace the saves
            // the browser may still have.
            tellOnce('the browser keeps no saves for this page (' + store.refused + ')');
            return;
        }
        takeUnkeptBack();
        if (store.unkept.size) copyBack();
    }

    // One copy at a time; saves finished meanwhile are taken by one more. Resolves once the
    // copies asked for so far have ended.
    function copyBack() {
        if (!store.owned || store.refused) return Promise.resolve();
        if (store.copying) {
            store.copyAgain = true;
            return store.copyRun;
        }
        store.copying = true;
        store.copyRun = (async () => {
            do {
                store.copyAgain = false;
                const upTo = store.writes;
                store.failure = await copy(false);
                if (store.failure) {
                    tellOnce('the saves could not be kept in the browser\'s storage (' +
                             store.failure + ')');
                    continue;
                }
                store.unkept.forEach((write, path) => {
                    if (write <= upTo) store.unkept.delete(path);
                });
                if (store.unkeptWrite && store.unkeptWrite <= upTo) forgetUnkept();
            } while (store.copyAgain);
            store.copying = false;
        })();
        return store.copyRun;
    }

    function resolved(path) {
        try {
            return FS.lookupPath(path, {follow: true}).path;
        } catch (error) {
            return PATH_FS.resolve(path);
        }
    }

    function inFolder(path) {
        const full = resolved(path);
        return full === folder || full.startsWith(folder + '/');
    }

    // Asked by the game's folder lock: 0 ours, 1 another tab has it, 2 refused (with the reason).
    store.claim = (path) => {
        if (resolved(path) !== folder) return {claim: 0};
        if (!store.owned) return {claim: 1};
        if (store.refused) {
            return {claim: 2, reason: 'the browser keeps no saves for this page: ' + store.refused};
        }
        return {claim: 0};
    };

    // Told by the game once a save file is in place; answers why it will not be kept, if so.
    store.written = (path) => {
        if (!inFolder(path)) return '';
        if (!store.owned) return 'another tab of the game keeps the saves';
        if (store.refused) return 'the browser keeps no saves for this page: ' + store.refused;
        store.unkept.set(resolved(path), ++store.writes);
        copyBack();
        return store.failure ? 'the browser\'s storage refused it: ' + store.failure : '';
    };

    store.copyBack = copyBack;
    store.takeOver = takeOver;
    if (channel) {
        channel.onmessage = (event) => {
            if (event.data === 'let go') handOver();
        };
    }

    Module['preRun'] = [].concat(Module['preRun'] || [], () => {
        addRunDependency('rowcraft-store');
        start().finally(() => removeRunDependency('rowcraft-store'));
    });
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'hidden') keepBeforeLeaving();
    });
    window.addEventListener('pagehide', () => keepBeforeLeaving());
    return store;
})();
