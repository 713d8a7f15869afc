// The keys, taps and clicks: to the show, or to the page's own keys as the
// window has them; the touch strip's buttons; a gamepad as the window takes
// one; a hidden page pauses the show.
import { canvas, screenshot } from './canvas.js';
import { page, setPausedSign, toggleFullscreen, virtualClock } from './controls.js';
import { followPause, setVolume, startAudio } from './sound.js';

// What kobrix_web_key says a key is: the numbers of WebKeyAction::Kind in
// host/web/keys.h, and the two change together.
const kKey = { nothing: 0, code: 1, fullscreen: 2, quit: 3, pause: 4, screenshot: 5, mute: 6, louder: 7, softer: 8,
  ahead: 9, back: 10, nextPart: 11, partBack: 12 };
// Reload, fullscreen and the browser's tools stay the browser's, though the
// show sees them too (as the window's would).
const kBrowserKeys = new Set(['F5', 'F11', 'F12']);

function showPaused() {
  page.paused = page.state === 'running' && Module._kobrix_web_paused() !== 0;
  setPausedSign(page.paused);
  followPause();
}

// A C string in the program's memory for the length of fn's call.
function withCString(text, fn) {
  const bytes = new TextEncoder().encode(text);
  const at = Module._malloc(bytes.length + 1);
  Module.HEAPU8.set(bytes, at);
  Module.HEAPU8[at + bytes.length] = 0;
  try {
    return fn(at);
  } finally {
    Module._free(at);
  }
}

// A key for the program, from the keyboard or the touch strip: returns
// whether it was the show's or the page's (and so not the browser's).
// Called directly, not through ccall, so its answer is a number even while
// the run sleeps.
function pressKey(key, ctrl, alt, shift, repeat) {
  const what = withCString(key, (at) => Module._kobrix_web_key(at, ctrl ? 1 : 0, alt ? 1 : 0, shift ? 1 : 0));
  if (!repeat) {
    if (what === kKey.fullscreen) toggleFullscreen();
    if (what === kKey.screenshot) screenshot();
    if (what === kKey.mute) setVolume(0, true);
  }
  if (what === kKey.louder) setVolume(10, false);
  if (what === kKey.softer) setVolume(-10, false);
  showPaused();
  return what !== kKey.nothing && !(what === kKey.code && kBrowserKeys.has(key));
}

// The touch strip's buttons: the keys a phone lacks and the page's own,
// each as the key that does it.
const kStrip = [
  { label: 'Esc', key: 'Escape' },
  { label: 'Enter', key: 'Enter' },
  { label: 'Pause', key: 'Pause' },
  { label: 'Mute', key: 'm', ctrl: true },
  { label: 'Vol −', key: 'ArrowDown', ctrl: true },
  { label: 'Vol +', key: 'ArrowUp', ctrl: true },
  { label: '« Part', key: 'PageUp', ctrl: true },
  { label: '« 10 s', key: 'ArrowLeft', ctrl: true },
  { label: '10 s »', key: 'ArrowRight', ctrl: true },
  { label: 'Part »', key: 'PageDown', ctrl: true },
  { label: 'Fullscreen', run: toggleFullscreen },
];

// A gamepad (the Gamepad API's standard layout) as the window takes one:
// A, B and X are the menu's 1, 2 and 3, Start is Enter, Back pauses, the
// shoulder buttons jump a part, the D-pad's left and right 10 s, and any
// other button is a key. The page looks at the pads each frame while one is
// connected (the API has no events for buttons).
const kPadButtons = new Map([
  [0, { key: '1' }], [1, { key: '2' }], [2, { key: '3' }], [9, { key: 'Enter' }], [8, { key: 'Pause' }],
  [4, { key: 'PageUp', ctrl: true }], [5, { key: 'PageDown', ctrl: true }],
  [14, { key: 'ArrowLeft', ctrl: true }], [15, { key: 'ArrowRight', ctrl: true }],
]);
const kPadKey = { key: ' ' };
const padsHeld = new Map(); // a pad's index: which of its buttons were down at the last look
let padsWatched = false;

function watchPads(startRun) {
  const pads = navigator.getGamepads ? [...navigator.getGamepads()].filter((p) => p && p.connected) : [];
  for (const pad of pads) {
    const held = padsHeld.get(pad.index) || [];
    const down = pad.buttons.map((b) => b.pressed);
    down.forEach((pressed, i) => {
      if (!pressed || held[i]) return;
      startAudio();
      if (page.state === 'ended' && !virtualClock) {
        startRun();
      } else if (page.state === 'running' && !virtualClock) {
        const b = kPadButtons.get(i) || kPadKey;
        pressKey(b.key, b.ctrl === true, false, false, false);
      }
    });
    padsHeld.set(pad.index, down);
  }
  padsWatched = pads.length > 0;
  if (padsWatched) requestAnimationFrame(() => watchPads(startRun));
}

// Hidden, the show pauses as Ctrl+P pauses it, and the run sleeps without a
// wake-up; shown again, it goes on, unless the visitor had paused it.
let pausedByHiding = false;
function followVisibility() {
  if (page.state !== 'running' || virtualClock) return;
  if (document.hidden && !page.paused) {
    Module._kobrix_web_set_paused(1);
    pausedByHiding = true;
  } else if (!document.hidden && pausedByHiding) {
    Module._kobrix_web_set_paused(0);
    pausedByHiding = false;
  }
  showPaused();
}

// A new run has begun: paused now if the page is hidden.
export function runStarted() {
  pausedByHiding = false;
  followVisibility();
}

// The keyboard, the canvas, the strip and the page's visibility; once a run
// has ended, a key, a click or a button plays the show again (startRun).
export function takeInput(startRun) {
  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement) return;
    startAudio();
    if (page.state === 'ended' && !virtualClock && !e.repeat && !kBrowserKeys.has(e.key)) {
      startRun();
      e.preventDefault();
      return;
    }
    if (page.state !== 'running' || virtualClock || e.metaKey) return;
    if (pressKey(e.key, e.ctrlKey, e.altKey, e.shiftKey, e.repeat)) e.preventDefault();
  });
  document.addEventListener('pointerdown', startAudio);

  // On the menu, a tap on a line types that line's answer (the program reads
  // the row's text); in the show, a tap is a key, as the show takes any key.
  canvas.addEventListener('click', (e) => {
    if (virtualClock) return;
    if (page.state === 'ended') {
      startRun();
      return;
    }
    if (page.state !== 'running' || page.mode < 0) return;
    if (page.mode === 0) {
      const box = canvas.getBoundingClientRect();
      Module._kobrix_web_tap_row(Math.floor(((e.clientY - box.top) / box.height) * 25));
    } else {
      Module._kobrix_web_tap();
    }
    showPaused();
  });

  const strip = document.getElementById('strip');
  for (const b of kStrip) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = b.label;
    button.addEventListener('click', () => {
      if (b.run) {
        b.run();
      } else if (page.state === 'ended' && !virtualClock) {
        startRun();
      } else if (page.state === 'running' && !virtualClock) {
        pressKey(b.key, b.ctrl, false, false, false);
      }
    });
    strip.appendChild(button);
  }

  document.addEventListener('visibilitychange', followVisibility);
  window.addEventListener('gamepadconnected', () => {
    if (!padsWatched) watchPads(startRun);
  });
}
