// The runs: the program's options from the address, a run started on the
// set in use (kobrix_web_run) and ended, and its outcome on the page.
import { blankCanvas, drawPending } from './canvas.js';
import { keyScript, kNamedAnswers, page, params, runningText, say, setPausedSign, startPoint, touch, virtualClock }
  from './controls.js';
import { runStarted } from './input.js';
import { dataForRun, showProgress } from './loading.js';
import { followPause } from './sound.js';

let running = null; // the promise of the run in progress: its exit code
let endRun = null; // resolves it

// The program's options, each its own word: nothing in a value can become
// another option. A live run with a start point is replayed from the show's
// start up to there; a virtual one stops there.
function runArguments() {
  const args = ['--data', '/data'];
  if (virtualClock) args.push('--headless');
  const keys = keyScript();
  if (keys !== null) args.push('--keys', keys);
  for (const name of kNamedAnswers) {
    if (params.has(name)) args.push('--' + name, params.get(name));
  }
  if (startPoint()) args.push('--start-at', startPoint());
  if (virtualClock && params.has('time')) args.push('--clock', params.get('time'));
  if (params.has('novesa')) args.push('--no-vesa');
  if (params.has('interpolation')) args.push('--interpolation', params.get('interpolation'));
  return args;
}

// The run's last word, before it returns: the page goes by this.
page.outcome = function (code, out, err) {
  // The program's picture goes with its run: on the canvas now, unless the
  // run was ended for a failure of the page's own (no menu to answer then).
  if (page.state === 'error') blankCanvas();
  drawPending();
  page.code = code;
  if (page.state !== 'error') page.state = 'ended';
  page.paused = false;
  setPausedSign(false);
  followPause();
  if (endRun) endRun(code);
  if (page.state === 'error') return;
  const text = (err || out).trim();
  if (code === 0) {
    say((text ? text + ' — ' : '') + (virtualClock ? 'the run is over.' : (touch ? 'tap' : 'press a key') +
      ' to play the show again.'));
  } else {
    say(text || 'The show ended with exit code ' + code + '.', true);
  }
};

// Ends the run in progress, if any.
export function stopRun() {
  if (running) Module._kobrix_web_stop();
}

// A run on the set in use, after the one in progress has ended; resolves
// to its exit code.
export async function startRun() {
  if (running) {
    Module._kobrix_web_stop();
    await running;
  }
  if (!dataForRun()) return;
  page.state = 'running';
  page.code = null;
  page.frame = -1;
  page.startedMs = performance.now();
  say(runningText());
  showProgress();
  const frame = virtualClock && params.has('frame') ? Number(params.get('frame')) : -1;
  running = new Promise((resolve) => (endRun = resolve));
  const run = running;
  // argv: each word a C string, and the array of them; the program copies
  // them before it first sleeps, that is before this call returns.
  const words = runArguments().map((w) => new TextEncoder().encode(w));
  const argv = Module._malloc(4 * words.length + words.reduce((n, w) => n + w.length + 1, 0));
  let at = argv + 4 * words.length;
  words.forEach((w, i) => {
    Module.HEAPU32[(argv >> 2) + i] = at;
    Module.HEAPU8.set(w, at);
    Module.HEAPU8[at + w.length] = 0;
    at += w.length + 1;
  });
  try {
    Module._kobrix_web_run(words.length, argv, frame);
  } finally {
    Module._free(argv);
  }
  runStarted();
  const code = await run;
  if (running === run) running = null;
  return code;
}
