// The keys, taps and clicks: to the show, or to the page's own keys as the
// window has them; the touch strip's buttons; a gamepad as the window takes
// one; a hidden page pauses the show.
import { canvas, screenshot } from './canvas.js';
import { chooseFiles, page, setPausedSign, toggleFullscreen, touch, virtualClock } from './controls.js';
import { togglePacing } from './pacing.js';
import { followPause, setVolume, startAudio } from './sound.js';

// What kobrix_web_key says a key is: the numbers of WebKeyAction::Kind in
// host/web/keys.h, and the two change together.
const kKey = { nothing: 0, code: 1, fullscreen: 2, quit: 3, pause: 4, screenshot: 5, mute: 6, louder: 7, softer: 8,
  ahead: 9, back: 10, nextPart: 11, partBack: 12, pacing: 13 };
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
    if (what === kKey.pacing) togglePacing();
  }
  if (what === kKey.louder) setVolume(10, false);
  if (what === kKey.softer) setVolume(-10, false);
  showPaused();
  return what !== kKey.nothing && !(what === kKey.code && kBrowserKeys.has(key));
}

// The control bar's buttons, on every device: each does what its key does
// (the keys a phone lacks only on touch screens), with its name for screen
// readers where the label is a sign, and its key in the title.
const kControls = [
  { label: 'Esc', key: 'Escape', name: 'Escape key', touchOnly: true },
  { label: 'Enter', key: 'Enter', name: 'Enter key', touchOnly: true },
  { id: 'pause', label: 'Pause', key: 'Pause', title: 'Pause (Pause or Ctrl+P)' },
  { id: 'mute', label: 'Mute', key: 'm', ctrl: true, title: 'Mute (Ctrl+M)', pressed: false },
  { label: 'Vol −', key: 'ArrowDown', ctrl: true, name: 'Softer', title: 'Softer (Ctrl+Down)' },
  { label: 'Vol +', key: 'ArrowUp', ctrl: true, name: 'Louder', title: 'Louder (Ctrl+Up)' },
  { label: '« Part', key: 'PageUp', ctrl: true, name: 'Part back', title: 'Back to this part\'s start (Ctrl+PgUp)' },
  { label: '« 10 s', key: 'ArrowLeft', ctrl: true, name: '10 seconds back', title: '10 s back (Ctrl+Left)' },
  { label: '10 s »', key: 'ArrowRight', ctrl: true, name: '10 seconds ahead', title: '10 s ahead (Ctrl+Right)' },
  { label: 'Part »', key: 'PageDown', ctrl: true, name: 'Next part', title: 'The next part (Ctrl+PgDn)' },
  { id: 'fullscreen', label: 'Fullscreen', run: toggleFullscreen, title: 'Fullscreen (Alt+Enter)' },
  { id: 'own', label: 'Your files…', run: chooseFiles, name: 'Your data files',
    title: 'Choose your own nine data files KOBRIX01.RVX to KOBRIX09.RVX (and a REPORT.TXT, if the set has one)' },
  { id: 'keys', label: 'Keys', run: toggleKeyList, title: 'The keys of the show and the page', expanded: false },
];

// The menu's answers as buttons below the picture (shown on portrait
// screens), built from the text on the screen as the taps are: each types
// its answer's key.
let answersShown = '';
let answerText = 0; // the program's buffer for a line's text
function showAnswers() {
  const answers = document.getElementById('answers');
  const found = [];
  if (page.mode === 0 && page.state === 'running' && !virtualClock) {
    if (!answerText) answerText = Module._malloc(256);
    for (let row = 0; row < 25; row++) {
      const key = Module._kobrix_web_answer_row(row, answerText, 256);
      if (!key) continue;
      const bytes = Module.HEAPU8.subarray(answerText, answerText + 256);
      const text = new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
      found.push({ key: String.fromCharCode(key), text });
    }
  }
  const list = found.map((a) => a.key + ' ' + a.text).join('\n');
  if (list === answersShown) return;
  answersShown = list;
  const refocus = answers.contains(document.activeElement);
  answers.replaceChildren(...found.map((a) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.key = a.key;
    button.textContent = a.key + '  ' + a.text;
    button.addEventListener('click', (e) => {
      if (page.state !== 'running') return;
      pressKey(a.key, false, false, false, false);
      if (e.detail > 0 && !touch) canvas.focus({ preventScroll: true });
    });
    return button;
  }));
  // A keyboard's focus moves on to the next question's first answer.
  if (refocus && answers.firstChild) answers.firstChild.focus();
}
// The text screen came or went, or the run ended.
page.textShown = () => {
  showAnswers();
  followPads();
};

// The list of keys below the bar, shown and hidden by the Keys button.
function toggleKeyList(show) {
  const list = document.getElementById('keylist');
  list.hidden = typeof show === 'boolean' ? !show : !list.hidden;
  document.getElementById('keys').setAttribute('aria-expanded', String(!list.hidden));
}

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
  followPads();
}

// A browser listening for pads polls the devices all the while (Chromium in
// a thread of its own, about 1 % of a core), so the page listens only where
// someone with a pad starts: on the show's text screens (the menu) and
// between runs. A pad found there is watched until it goes.
let padListener = null;
function followPads() {
  const listen = !padsWatched && !virtualClock && (page.state !== 'running' || page.mode === 0);
  if (listen === (padListener !== null)) return;
  if (listen) {
    padListener = () => {
      if (!padsWatched) watchPads(startRunAgain);
    };
    window.addEventListener('gamepadconnected', padListener);
  } else {
    window.removeEventListener('gamepadconnected', padListener);
    padListener = null;
  }
}
let startRunAgain = null;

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
  followPads();
}

// The keyboard, the canvas, the strip and the page's visibility; once a run
// has ended, a key, a click or a button plays the show again (startRun).
export function takeInput(startRun) {
  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement) return;
    startAudio();
    // Keys go to the show only while its picture has the focus: elsewhere
    // Tab, Enter and Space are the page's controls' own, and Esc gives the
    // show its keys back.
    if (e.target !== canvas) {
      if (e.key === 'Escape' && !e.ctrlKey && !e.altKey && !e.metaKey) {
        toggleKeyList(false);
        canvas.focus({ preventScroll: true });
        e.preventDefault();
      }
      return;
    }
    // Tab and Shift+Tab move the focus to the controls, as on any page.
    if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) return;
    if (page.state === 'ended' && !virtualClock && !e.repeat && !kBrowserKeys.has(e.key)) {
      startRun();
      e.preventDefault();
      return;
    }
    if (page.state !== 'running' || virtualClock || e.metaKey) return;
    if (pressKey(e.key, e.ctrlKey, e.altKey, e.shiftKey, e.repeat)) e.preventDefault();
  });
  document.addEventListener('pointerdown', startAudio);
  // A click anywhere on the stage gives the show its keys back.
  document.getElementById('stage').addEventListener('pointerdown', (e) => {
    if (e.target !== canvas) canvas.focus({ preventScroll: true });
  });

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

  const bar = document.getElementById('bar');
  for (const b of kControls) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = b.label;
    if (b.id) button.id = b.id;
    if (b.name) button.setAttribute('aria-label', b.name);
    if (b.title) button.title = b.title;
    if (b.pressed !== undefined) button.setAttribute('aria-pressed', String(b.pressed));
    if (b.expanded !== undefined) {
      button.setAttribute('aria-expanded', String(b.expanded));
      button.setAttribute('aria-controls', 'keylist');
    }
    if (b.touchOnly) button.classList.add('touch-only');
    button.addEventListener('click', (e) => {
      if (b.run) {
        b.run();
      } else if (page.state === 'ended' && !virtualClock) {
        startRun();
      } else if (page.state === 'running' && !virtualClock) {
        pressKey(b.key, b.ctrl, false, false, false);
      }
      // Clicked with the mouse, the keys go back to the show at once; pressed
      // from the keyboard (no click count), the focus stays on the button.
      if (e.detail > 0 && !touch && !b.run) canvas.focus({ preventScroll: true });
    });
    bar.appendChild(button);
  }

  document.addEventListener('visibilitychange', followVisibility);
  startRunAgain = startRun;
  followPads();
}
