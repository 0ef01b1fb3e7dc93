// The page around the game: it loads the game, holds it on its first picture until the player's
// first gesture (which is what lets a page make sound), fetches the SoundFont after that first
// picture, gives the pause and fullscreen buttons (and F11) their work, and shows the game's boxes
// as a panel of its own over the picture.
'use strict';
(function () {
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const start = document.getElementById('start');
  const stage = document.getElementById('stage');
  const soundFontPath = '/usr/share/sounds/sf2/TimGM6mb.sf2';

  function say(text) {
    status.textContent = text;
  }

  // A box of the game's (kit/web/HostBoxWeb.cpp) or of the saves' (web/storage.js): the page's
  // thread is the browser's, so nothing waits for the answer; the game's passes are held while a
  // panel is up (kit/web/HostWeb.cpp), as the desktop's box holds the game. Boxes that come
  // meanwhile are shown in turn.
  const box = document.getElementById('box');
  const boxTitle = document.getElementById('box-title');
  const boxText = document.getElementById('box-text');
  const boxButtons = document.getElementById('box-buttons');
  const panels = [];

  function showFirstPanel() {
    const panel = panels[0];
    if (!panel) {
      box.hidden = true;
      Module.rowcraftHeld = false;
      canvas.focus();
      return;
    }
    boxTitle.textContent = panel.title;
    boxText.textContent = panel.text;
    boxButtons.replaceChildren(...panel.buttons.map(({label, act}) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.addEventListener('click', act);
      return button;
    }));
    box.hidden = false;
    Module.rowcraftHeld = true;
    say('');
    boxButtons.firstChild?.focus();
  }

  function closePanel() {
    panels.shift();
    showFirstPanel();
  }

  // `buttons`: [{label, act}]; a panel without an OK stays until one of its own acts.
  function showPanel(title, text, buttons) {
    panels.push({title, text, buttons});
    if (panels.length === 1) {
      showFirstPanel();
    }
  }

  // While another tab has the saves, the game here cannot start; it may take them over.
  function showGameBox(caption, text) {
    const store = Module.rowcraftStore;
    if (store && store.elsewhere) {
      showPanel(caption, text + '\n\nThe game is open in another tab.',
          [{label: 'Play here', act: () => store.takeOver()}]);
    } else {
      showPanel(caption, text, [{label: 'OK', act: closePanel}]);
    }
  }

  // The harbour of the shared seas for this visit: the address's ?harbour=URL (or off), else the
  // host's own, written in index.html as <body data-harbour="https://...">; none unless set. The
  // game hears it as the desktop hears ROWCRAFT_HARBOUR: for this run only, and an address it
  // does not take leaves the seas unshared rather than stopping the game.
  const harbour = new URLSearchParams(location.search).get('harbour') ??
      document.body.dataset.harbour;

  // The game's runtime reads this object; the kit asks it whether sound may start.
  window.Module = {
    canvas: canvas,
    preRun: [() => {
      if (harbour) {
        Module.ENV.ROWCRAFT_HARBOUR = harbour;
      }
    }],
    audioUnlocked: false,
    rowcraftHeld: false,
    rowcraftShowBox: showGameBox,
    rowcraftShowPanel: showPanel,
    soundFontPath: soundFontPath,
    soundFontReady: false,
    print: (text) => console.log(text),
    // The game's own notices go to stderr; they are no page errors.
    printErr: (text) => console.warn(text),
    setStatus: (text) => say(text),
    onAbort: (what) => {
      console.error('rowcraft stopped: ' + what);
      say('The game stopped. Reload the page to start again.');
    },
  };

  // The first click, tap or key: the game sails on, and sound may start. The event is sent
  // inside the gesture itself, so that a listener may resume an AudioContext there.
  function unlock() {
    if (Module.audioUnlocked) {
      return;
    }
    Module.audioUnlocked = true;
    start.hidden = true;
    window.dispatchEvent(new Event('rowcraft-audio-unlocked'));
    canvas.focus();
  }
  for (const type of ['pointerdown', 'touchstart', 'keydown']) {
    window.addEventListener(type, unlock, {capture: true});
  }

  // The SoundFont is not needed for the first picture: it comes after it, into the game's file
  // system where the desktop's search finds Debian's.
  async function fetchSoundFont() {
    try {
      const answer = await fetch('TimGM6mb.sf2');
      if (!answer.ok) {
        throw new Error('HTTP ' + answer.status);
      }
      const bytes = new Uint8Array(await answer.arrayBuffer());
      Module.FS.mkdirTree(soundFontPath.slice(0, soundFontPath.lastIndexOf('/')));
      Module.FS.writeFile(soundFontPath, bytes);
      Module.soundFontReady = true;
      window.dispatchEvent(new Event('rowcraft-soundfont-ready'));
    } catch (error) {
      console.warn('The SoundFont could not be loaded: ' + error.message);
    }
  }

  window.addEventListener('rowcraft-first-frame', () => {
    say('');
    start.hidden = Module.audioUnlocked;
    fetchSoundFont();
  });
  window.addEventListener('rowcraft-ended', () => {
    say('The voyage has ended. Reload the page to sail again.');
  });

  // Keys that would scroll the page steer the boat instead.
  const steeringKeys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', ' ',
    'PageUp', 'PageDown', 'Home', 'End']);
  window.addEventListener('keydown', (event) => {
    if (steeringKeys.has(event.key)) {
      event.preventDefault();
    }
  }, {capture: true});

  // The buttons take no part in the game's touch: a press on them is no steering.
  box.addEventListener('pointerdown', (event) => event.stopPropagation());
  const pause = document.getElementById('pause');
  pause.addEventListener('click', () => {
    if (Module._rowcraft_press_pause) {
      Module._rowcraft_press_pause();
    }
    canvas.focus();
  });
  // The page's fullscreen is its stage's, so that the picture keeps its shape and the buttons
  // stay over it. The button, F11 (and Alt+Enter, as on the desktop) and the game's own setting
  // (through the kit) all come here. A browser lets a page go fullscreen only in answer to the
  // player: a wish without one (the setting kept from an earlier visit, read at start) is let go.
  function setFullscreen(on) {
    if (on === Boolean(document.fullscreenElement)) {
      return;
    }
    if (!on) {
      document.exitFullscreen().catch((error) => console.warn(error.message));
      return;
    }
    const answering = !navigator.userActivation || navigator.userActivation.isActive;
    if (stage.requestFullscreen && answering) {
      stage.requestFullscreen().catch((error) => console.warn(error.message));
    }
  }
  window.rowcraftFullscreen = setFullscreen;
  window.addEventListener('keydown', (event) => {
    const toggle = event.key === 'F11' || (event.key === 'Enter' && event.altKey);
    if (toggle) {
      // The browser's own fullscreen would leave the page as it is around the picture.
      event.preventDefault();
      if (!event.repeat) {
        setFullscreen(!document.fullscreenElement);
      }
    }
  }, {capture: true});

  const fullscreen = document.getElementById('fullscreen');
  fullscreen.addEventListener('click', () => {
    setFullscreen(!document.fullscreenElement);
    canvas.focus();
  });
  for (const button of [pause, fullscreen]) {
    button.addEventListener('pointerdown', (event) => event.stopPropagation());
  }
  if (!document.fullscreenEnabled) {
    fullscreen.hidden = true;
  }
})();
