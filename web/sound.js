// The page's sound, run before the game starts (a --pre-js; emscripten's optimiser reads it, and
// it knows no destructuring). One audio context carries both the effects (SDL's node, fed by our
// mixer) and the music (a node of ours, fed by our sequencer through FluidSynth's wasm build,
// src/midi/*Web.cpp). A browser holds a new context suspended until the player first clicks,
// taps or presses a key: the page's "rowcraft-audio-unlocked" and the gestures themselves call
// `start` then. window.rowcraftSound is this object, for the page and its tests.
(() => {
  // The file web/synth-head.js and web/synth-tail.js make of js-synthesizer's FluidSynth.
  const synthScript = 'rowcraft-synth.js';
  // The mixer's and the sequencer's rate, so that neither is resampled on its way out.
  const sampleRate = 48000;
  // The events a browser lets start sound (user activation), taps included.
  const gestures = ['pointerdown', 'pointerup', 'mousedown', 'touchend', 'keydown', 'click'];
  const inNode = typeof process === 'object' && !!(process.versions && process.versions.node);

  const musicNodes = new Map();
  let musicOutput = null;  // the buffer the music node is filling, while it asks for a block
  const analysers = {};
  // Whether the player has made a gesture in this page yet. A browser may let a page's audio
  // run without one (it sometimes counts an activation that no player made); the page still
  // holds its sound until the player's first click, tap or key.
  let gestured = false;

  const sound = {
    context: null,
    // Music blocks rendered so far: none before the first click.
    musicBlocks: 0,
    started: false,

    // The player's gesture: resumes the context; resolves once sound runs.
    start() {
      const context = sound.context;
      if (!context) {
        return Promise.resolve(false);
      }
      return context.resume().then(() => {
        sound.markStarted();
        return true;
      }, () => false);
    },

    markStarted() {
      if (sound.started || !gestured || !sound.context || sound.context.state !== 'running') {
        return;
      }
      sound.started = true;
      window.removeEventListener('rowcraft-audio-unlocked', onGesture);
      for (const name of gestures) {
        window.removeEventListener(name, onGesture, true);
      }
    },

    startMusic(output, rate, frames) {
      const context = sound.context;
      if (!context || context.sampleRate !== rate) {
        return false;
      }
      const node = context.createScriptProcessor(frames, 0, 2);
      node.onaudioprocess = (event) => {
        musicOutput = event.outputBuffer;
        Module['_RowcraftRenderMusic'](output, frames);
        musicOutput = null;
        sound.musicBlocks++;
      };
      node.connect(context.destination);
      // A block of no frames takes the SoundFont up as soon as the page has it, while the page
      // still waits for the player's click, rather than in the first block of sound.
      node.onSoundFont = () => {
        node.soundFontArrived = true;
        Module['_RowcraftRenderMusic'](output, 0);
      };
      window.addEventListener('rowcraft-soundfont-ready', node.onSoundFont);
      musicNodes.set(output, node);
      return true;
    },

    takeSoundFontArrival(output) {
      const node = musicNodes.get(output);
      const arrived = !!(node && node.soundFontArrived);
      if (arrived) {
        node.soundFontArrived = false;
      }
      return arrived;
    },

    stopMusic(output) {
      const node = musicNodes.get(output);
      if (node) {
        node.onaudioprocess = null;
        window.removeEventListener('rowcraft-soundfont-ready', node.onSoundFont);
        node.disconnect();
        musicNodes.delete(output);
      }
    },

    deliverMusic(left, right) {
      if (musicOutput) {
        musicOutput.getChannelData(0).set(left);
        musicOutput.getChannelData(1).set(right);
      }
    },

    // The loudest sample of the last few hundredths of a second of music and of effects, as
    // they leave for the speakers; for the page's tests.
    peaks() {
      const music = musicNodes.values().next().value;
      const effects = effectsNode();
      return {
        music: music ? peakOf(analyserFor('music', music)) : 0,
        effects: effects ? peakOf(analyserFor('effects', effects)) : 0,
      };
    },
  };

  function effectsNode() {
    const sdl = Module['SDL2'];
    return sdl && sdl.audio && sdl.audio.scriptProcessorNode;
  }

  function analyserFor(name, node) {
    if (!analysers[name] || analysers[name].source !== node) {
      const analyser = sound.context.createAnalyser();
      analyser.fftSize = 2048;
      node.connect(analyser);
      analysers[name] = {source: node, analyser};
    }
    return analysers[name].analyser;
  }

  function peakOf(analyser) {
    const samples = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(samples);
    return samples.reduce((peak, sample) => Math.max(peak, Math.abs(sample)), 0);
  }

  function onGesture() {
    gestured = true;
    sound.start();
  }

  // SDL takes the context it finds here instead of making its own at the device's rate.
  function makeContext() {
    const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (!Context) {
      return;
    }
    sound.context = new Context({sampleRate, latencyHint: 'interactive'});
    Module['SDL2'] = Module['SDL2'] || {};
    Module['SDL2'].audioContext = sound.context;
    sound.context.addEventListener('statechange', () => sound.markStarted());
    // The page says when the player's gesture came ("rowcraft-audio-unlocked"), inside the
    // gesture; the events themselves are heard too, for a tap, whose touchstart cannot start
    // sound in every browser while its touchend can.
    window.addEventListener('rowcraft-audio-unlocked', onGesture);
    for (const name of gestures) {
      window.addEventListener(name, onGesture, true);
    }
    if (Module['audioUnlocked']) {
      onGesture();
    } else if (sound.context.state === 'running') {
      sound.context.suspend();
    }
  }

  // FluidSynth's module, kept apart from the game's; the game starts once it is in or has failed
  // (the music is then silent, the game plays on).
  function loadSynth() {
    const path = locateFile(synthScript);
    if (inNode) {
      require(path);
      return globalThis.rowcraftFluidSynth;
    }
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = path;
      script.onload = () => resolve(globalThis.rowcraftFluidSynth);
      script.onerror = () => reject(new Error('could not load ' + path));
      document.head.appendChild(script);
    });
  }

  Module['rowcraftSound'] = sound;
  globalThis.rowcraftSound = sound;
  Module['preRun'] = [].concat(Module['preRun'] || [], () => {
    if (!inNode) {
      makeContext();
    }
    addRunDependency('rowcraft-synth');
    Promise.resolve()
        .then(loadSynth)
        .then((fluid) => {
          Module['rowcraftFluid'] = fluid;
        }, (error) => {
          console.warn('rowcraft: no music, the synthesiser did not load:', error);
        })
        .finally(() => removeRunDependency('rowcraft-synth'));
  });
})();
