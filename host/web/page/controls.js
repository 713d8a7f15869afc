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
const kParams = {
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

export function say(text, error) {
  message.textContent = text;
  message.className = error ? 'error' : '';
  if (error) page.error = text;
}

export function fail(text) {
  page.state = 'error';
  say(text, true);
}

// --- the address -------------------------------------------------------------

// What the bottom line says first of the address: the parameters ignored.
let note = '';

// A bad value stops the page with its name (false); a parameter the page does
// not take, or one that needs the virtual clock, is named and ignored.
export function readAddress() {
  const notes = [];
  for (const [name, value] of params) {
    const p = kParams[name];
    if (!p) {
      notes.push(`?${name}= is not one of the page's parameters (${Object.keys(kParams).join(', ')}): ignored.`);
    } else if (p.virtual && !virtualClock) {
      notes.push(`?${name}= is for ?clock=virtual runs: ignored.`);
    } else if (p.check && p.check(value) !== true) {
      fail(`?${name}=${value.slice(0, 40)} ${p.check(value)}.`);
      return false;
    }
  }
  note = notes.length ? notes.join(' ') + ' ' : '';
  return true;
}

// ?t= and ?scene= as kobrix --start-at takes them; "" for the start.
export function startPoint() {
  if (params.has('scene')) return 'scene:' + params.get('scene');
  return params.get('t') || '';
}

// The keys typed ahead, as kobrix --keys takes them, or null for none: keys=,
// or the menu's usual answers where a start point needs them and keys= has
// none (the show is replayed from its start).
const kDefaultAnswers = '2,2,1';
// The menu's answers by name, as --speed, --video and --mood take them.
export const kNamedAnswers = ['speed', 'video', 'mood'];
const defaultAnswers = () => startPoint() !== '' && !params.get('keys') && !kNamedAnswers.some((n) => params.has(n));
export function keyScript() {
  return defaultAnswers() ? kDefaultAnswers : params.get('keys');
}

// What the bottom line says while a run plays.
export function runningText() {
  const answered = ' with the menu answered ' + kDefaultAnswers + ' (keys= answers otherwise)';
  if (virtualClock) return note + 'Virtual clock run' + (defaultAnswers() ? answered : '') + '…';
  if (defaultAnswers()) {
    return note + 'Starting at ' + (params.has('scene') ? 'scene ' + params.get('scene') : params.get('t') + ' s') +
      answered + '…';
  }
  return note + (touch ? 'Tap an answer line; in the show a tap is a key. The first tap also starts the sound.'
    : 'Keys go to the show (a click on an answer line too); the first one also starts the sound.');
}

// --- the parts and captions --------------------------------------------------

// The title names the part on the canvas; the caption's text is in the live
// region while its box is on the screen, for screen readers.
const kTitle = document.title;
const caption = document.getElementById('caption');
page.part = '';
page.showEvent = function (kind, text) {
  if (kind === 0) {
    page.part = text;
    document.title = text + ' — ' + kTitle;
  } else {
    caption.textContent = kind === 1 ? text.replace(/\n$/, '') : '';
  }
};
// Where a jump landed, as the window says it on stderr.
page.jumped = (text) => say(text);

// --- the controls ------------------------------------------------------------

export function setPausedSign(on) {
  document.getElementById('paused').hidden = !on;
}

// The picture alone fills the screen; on a touch screen the strip comes
// along, as there are no keys to take its place.
export function toggleFullscreen() {
  const target = touch ? document.documentElement : document.getElementById('stage');
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (target.requestFullscreen) {
    target.requestFullscreen().catch(() => {});
  }
}

// The bar's controls; use(list) takes the visitor's own files, chosen or dropped.
export function takeControls(use) {
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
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
