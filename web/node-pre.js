// The replay player runs in node, where SDL's browser side still asks for the browser's window
// and document when it starts: they are given as places that never send an event.
if (typeof navigator === 'undefined') {
    globalThis.navigator = {userAgent: 'node', getGamepads: () => []};
}
if (typeof window === 'undefined') {
    const quiet = {addEventListener() {}, removeEventListener() {}};
    globalThis.window = Object.assign(globalThis, quiet);
    globalThis.document = Object.assign({}, quiet, {querySelector: () => null});
}
