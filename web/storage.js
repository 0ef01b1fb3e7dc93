// The page's save folder lives in the browser's storage (IndexedDB): it is read in before the game
// starts, and copied back after every save the game finishes (kit/WriteBackWeb.cpp asks) and when
// the page is hidden or closed. One tab at a time keeps it: the browser's lock on it is held for
// the page's whole life; a tab that cannot have it mounts nothing and copies nothing back, and the
// game hears "held elsewhere" from its folder lock (kit/FilesLockWeb.cpp), as from a save folder
// locked by another copy on the desktop.
//
// A page may set Module.rowcraftSaveFolder before this runs: the folder the game saves into,
// "/save" when not given (the game's ./save, run from the root).
Module['rowcraftStore'] = (() => {
    const folder = Module['rowcraftSaveFolder'] || '/save';
    const lockName = 'rowcraft save folder ' + folder;
    // A reload's old page may still hold the lock for a moment while the new one starts.
    const kLockWaitMs = 3000;
    // An answer that never comes (a full disk can leave a transaction so) counts as a refusal.
    const kStorageAnswerMs = 15000;

    const store = {
        folder,
        owned: false,  // this tab holds the lock
        refused: '',   // why the browser keeps nothing for this page; empty when it does
        failure: '',   // why the last copy into the browser's storage failed; empty while all is well
        copying: false,
        copyAgain: false,
        told: new Set(),
    };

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

    // The lock is held until the page goes: its callback never ends.
    function takeLock() {
        if (!navigator.locks) {
            tellOnce('this browser has no locks: another tab of the game could share the saves');
            return Promise.resolve(true);
        }
        return new Promise((resolve) => {
            navigator.locks
                .request(lockName, {signal: AbortSignal.timeout(kLockWaitMs)}, () => {
                    resolve(true);
                    return new Promise(() => {});
                })
                .catch(() => resolve(false));
        });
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

    async function start() {
        store.owned = await takeLock();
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
        }
    }

    // One copy at a time; saves finished meanwhile are taken by one more.
    async function copyBack() {
        if (!store.owned || store.refused) return;
        if (store.copying) {
            store.copyAgain = true;
            return;
        }
        store.copying = true;
        do {
            store.copyAgain = false;
            store.failure = await copy(false);
            if (store.failure) {
                tellOnce('the saves could not be kept in the browser\'s storage (' + store.failure +
                         ')');
            }
        } while (store.copyAgain);
        store.copying = false;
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
        copyBack();
        return store.failure ? 'the browser\'s storage refused it: ' + store.failure : '';
    };

    store.copyBack = copyBack;

    Module['preRun'] = [].concat(Module['preRun'] || [], () => {
        addRunDependency('rowcraft-store');
        start().finally(() => removeRunDependency('rowcraft-store'));
    });
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'hidden') copyBack();
    });
    window.addEventListener('pagehide', () => copyBack());
    return store;
})();
