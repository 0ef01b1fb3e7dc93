// FluidSynth's wasm build as js-synthesizer ships it, kept in a scope of its own (this file, the
// build's copy of it and web/synth-tail.js make rowcraft-synth.js): loaded as it is, it would take
// the page's global `Module`, which is the game's. globalThis.rowcraftFluidSynth is the promise
// of the module, kept once its runtime is up; its log goes nowhere.
globalThis.rowcraftFluidSynth = new Promise((resolve, reject) => {
var Module = {
  print() {},
  printErr() {},
  onAbort: reject,
  onRuntimeInitialized() {
    resolve(Module);
  },
};
