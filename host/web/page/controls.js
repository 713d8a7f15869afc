// The page's state, its address, its controls and what it says: the bottom
// line, the title and the caption's live region, the fullscreen button, the
// file picker and the drop, the paused sign.
//
// The address may ask for (kParams below, the one list of them):
//   ?data=URL            a data set on this site (default: data/ beside the page)
//   ?clock=virtual       the headless run's virtual clock (no waiting, no keyboard)
//   &keys=SCRIPT         keys typed ahead, as kobrix --keys takes them (also the
//                        menu's answers for ?t= and ?scene=; default 2,2,1)
//   &speed=N, &video=vesa|vga, &mood=N  the menu's answers by name, as kobrix's
//                        --speed, --video and --mood
//   ?t=SECONDS, ?scene=N start there, as kobrix --start-at (a virtual run
//                        stops there, as on &frame=)
//   &frame=N             stop on frame N and leave it on the canvas
//   &time=HH:MM:SS[.cc]  its time of day; &novesa: an adapter without 640x480
//   &interpolation=NAME  the music's resampling, as kobrix --interpolation

// The page's parameters: what each takes, and which need the virtual clock.
export const kParams = {
  data: {},
  clock: { check: (v) => v === 'virtual' || "takes only 'virtual'" },
  keys: {},
  // The program names a bad one, as it names a bad key script.
  speed: {},
  video: {},
  mood: {},
  t: { check: (v) => /^[0-9]{1,7}(\.[0-9]{1,6})?$/.test(v) || 'takes seconds of the show (95 or 95.5)' },
  scene: { check: (v) => /^[1-9][0-9]{0,3}$/.test(v) || 'takes a scene number (1, 2, …)' },
  frame: { virtual: true, check: (v) => /^[0-9]{1,15}$/.test(v) || 'takes a whole number of frames (0, 1, 2, …)' },
  time: { virtual: true },
  novesa: {},
  interpolation: {},
};

export const params = new URLSearchParams(location.search);
export const virtualClock = params.get('clock') === 'virtual';
export const touch = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
document.body.classList.toggle('touch', touch);

// What the program and the tests read of the page, and the program's calls
// into it (each module adds its own).
export const page = (window.kobrixPage = {
  state: 'loading', // loading, running, ended, error
  frame: -1, // the last frame the show presented
  drawnFrame: -1, // the frame on the canvas
  mode: -1, // 0 text, 1 320x200, 2 640x480
  code: null,
  startedMs: 0,
  firstPictureMs: 0, // when something first showed on the canvas
  dataMs: 0, // when the data set had arrived whole
  audio: null,
  audioPeak: 0, // the loudest sample the output has played
  paused: false,
});

const message = document.getElementById('message');

// kind names a note that may stop holding: 'hint' (how to play, which
// changes once the sound has started) or 'jump' (where a jump landed, until
// the show plays another part).
let said = { kind: '', part: '' };
export function say(text, error, kind = '') {
  message.textContent = text;
  message.className = error ? 'error' : '';
  if (error) page.error = text;
  said = { kind, part: page.part };
}

// The hint again, once what it said no longer holds (the sound has started).
export function refreshHint() {
  if (said.kind === 'hint' && page.state === 'running') say(runningText(), false, 'hint');
}

export function fail(text) {
  page.state = 'error';
  say(text, true);
}

// --- the address -------------------------------------------------------------

// What the bottom line says first of the address: the parameters ignored.
let note = '';

// What the page makes of an address's parameters (a URLSearchParams), with
// nothing of the page touched: `notes` for the parameters ignored, `error`
// for the first bad value (null for none). A pure function, for the tests.
export function checkParams(params) {
  const virtualClock = params.get('clock') === 'virtual';
  const notes = [];
  for (const [name, value] of params) {
    // Its own names only: ?__proto__= or ?constructor= is no parameter either.
    const p = Object.hasOwn(kParams, name) ? kParams[name] : undefined;
    if (!p) {
      notes.push(`?${name}= is not one of the page's parameters (${Object.keys(kParams).join(', ')}): ignored.`);
    } else if (p.virtual && !virtualClock) {
      notes.push(`?${name}= is for ?clock=virtual runs: ignored.`);
    } else if (p.check && p.check(value) !== true) {
      return { notes, error: `?${name}=${value.slice(0, 40)} ${p.check(value)}.` };
    }
  }
  return { notes, error: null };
}

// A bad value stops the page with its name (false); a parameter the page does
// not take, or one that needs the virtual clock, is named and ignored.
export function readAddress() {
  const { notes, error } = checkParams(params);
  if (error !== null) {
    fail(error);
    return false;
  }
  note = notes.length ? notes.join(' ') + ' ' : '';
  return true;
}

// ?t= and ?scene= as kobrix --start-at takes them; "" for the start.
const startPointOf = (params) => (params.has('scene') ? 'scene:' + params.get('scene') : params.get('t') || '');

// The keys typed ahead, as kobrix --keys takes them, or null for none: keys=,
// or the menu's usual answers where a start point needs them and keys= has
// none (the show is replayed from its start).
const kDefaultAnswers = '2,2,1';
// The menu's answers by name, as --speed, --video and --mood take them.
export const kNamedAnswers = ['speed', 'video', 'mood'];
const defaultAnswersOf = (params) =>
  startPointOf(params) !== '' && !params.get('keys') && !kNamedAnswers.some((n) => params.has(n));
const defaultAnswers = () => defaultAnswersOf(params);

// The program's options from an address's parameters, each its own word:
// nothing in a value can become another option. A pure function, for the
// tests; run.js passes the page's own.
export function programArguments(params) {
  const virtualClock = params.get('clock') === 'virtual';
  const args = ['--data', '/data'];
  if (virtualClock) args.push('--headless');
  const keys = defaultAnswersOf(params) ? kDefaultAnswers : params.get('keys');
  if (keys !== null) args.push('--keys', keys);
  for (const name of kNamedAnswers) {
    if (params.has(name)) args.push('--' + name, params.get(name));
  }
  if (startPointOf(params)) args.push('--start-at', startPointOf(params));
  if (virtualClock && params.has('time')) args.push('--clock', params.get('time'));
  if (params.has('novesa')) args.push('--no-vesa');
  if (params.has('interpolation')) args.push('--interpolation', params.get('interpolation'));
  return args;
}

// What the bottom line says while a run plays.
export function runningText() {
  const answered = ' with the menu answered ' + kDefaultAnswers + ' (keys= answers otherwise)';
  if (virtualClock) return note + 'Virtual clock run' + (defaultAnswers() ? answered : '') + '…';
  if (defaultAnswers()) {
    return note + 'Starting at ' + (params.has('scene') ? 'scene ' + params.get('scene') : params.get('t') + ' s') +
      answered + '…';
  }
  const sound = page.audio ? '' : (touch ? ' The first tap also starts the sound.' : ' The first one also starts the sound.');
  return note + (touch ? 'Tap an answer; in the show a tap is a key.' + sound
    : 'Keys go to the show while the picture has the focus (a click on an answer line too).' + sound);
}

// --- the parts and captions --------------------------------------------------

// The title names the part on the canvas; the caption's text is in the live
// region while its box is on the screen, for screen readers.
const kTitle = document.title;
const caption = document.getElementById('caption');
const screen = document.getElementById('screen');
page.part = '';
page.showEvent = function (kind, text) {
  if (kind === 0) {
    page.part = text;
    document.title = text + ' — ' + kTitle;
    screen.setAttribute('aria-label', text);
    // Where a jump landed holds no more once the show plays on into another part.
    if (said.kind === 'jump' && said.part !== text) say('');
  } else {
    caption.textContent = kind === 1 ? text.replace(/\n$/, '') : '';
    document.getElementById('caption-large').textContent = caption.textContent;
  }
};
// Where a jump landed, as the window says it on stderr: it comes before
// the part it names (replayed unseen) has begun on the canvas.
page.jumped = (text) => {
  say(text);
  said = { kind: 'jump', part: (/, (.*)\.$/.exec(text) || [])[1] || '' };
};

// --- the controls ------------------------------------------------------------

export function setPausedSign(on) {
  document.getElementById('paused').textContent = !on ? ''
    : touch ? 'PAUSED — tap the picture or Play to go on' : 'PAUSED — any key, a click or Play goes on';
  const pause = document.getElementById('pause');
  if (pause) {
    pause.textContent = on ? 'Play' : 'Pause';
    pause.title = on ? 'Go on (any key, or Pause)' : 'Pause (Pause or Ctrl+P)';
  }
  wakeControls();
}

// Fullscreen takes the whole page: the picture fills the screen and the
// control bar lies over its foot, gone while the show plays and back on a
// mouse move or a touch (or while a control has the focus).
const kControlsIdleMs = 2500;
let idleTimer = 0;
function wakeControls() {
  document.body.classList.remove('idle');
  clearTimeout(idleTimer);
  if (!document.fullscreenElement) return;
  idleTimer = setTimeout(() => {
    const controls = document.getElementById('controls');
    if (document.fullscreenElement && page.state === 'running' && !page.paused &&
        !controls.contains(document.activeElement)) {
      document.body.classList.add('idle');
    }
  }, kControlsIdleMs);
}
for (const e of ['mousemove', 'pointerdown', 'touchstart', 'fullscreenchange', 'focusin']) {
  document.addEventListener(e, wakeControls, { passive: true });
}

export function toggleFullscreen() {
  const target = document.documentElement;
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (target.requestFullscreen) {
    target.requestFullscreen().catch((e) => say(`The browser refused fullscreen (${e.message}).`));
  } else {
    say('This browser has no fullscreen for a page.');
  }
}

// The visitor's own files, chosen; use(list) takes them, chosen or dropped.
export function chooseFiles() {
  document.getElementById('files').click();
}
export function takeControls(use) {
  document.getElementById('files').addEventListener('change', (e) => {
    if (e.target.files.length) use(e.target.files);
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('drop');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('drop'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('drop');
    if (e.dataTransfer.files.length) use(e.dataTransfer.files);
  });
}
