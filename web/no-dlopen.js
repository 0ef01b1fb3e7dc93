// A page's wasm has no dynamic linking: the kit's look-ups of shared libraries (the MIDI player,
// the sound and display libraries it quiets or watches on the desktop) find none, as on a
// machine without them, instead of stopping the game.
mergeInto(LibraryManager.library, {
  _dlopen_js: function (handle) {
    return 0;
  },
  _dlsym_js: function (handle, symbol) {
    return 0;
  },
});
