// Loading and the files: the program, then the data set from the site (its
// progress on the bottom line), or the visitor's own files; the files the
// run waits for; the set kept for offline.
import { fail, page, params, runningText, say } from './controls.js';

// The data files, in the order the show first reads them (the report's
// script, checked before the menu; the opening pictures, the music, the
// background, then the scenes): one place for the list. An optional file
// may be missing from a set. The names are the program's (assets/data_files.h);
// tests/web/page_files_test.cpp holds the two lists to each other.
const kDataFiles = [
  { name: 'REPORT.TXT', optional: true }, { name: 'KOBRIX09.RVX' }, { name: 'KOBRIX03.RVX' }, { name: 'KOBRIX07.RVX' }, { name: 'KOBRIX06.RVX' },
  { name: 'KOBRIX05.RVX' }, { name: 'KOBRIX04.RVX' }, { name: 'KOBRIX08.RVX' }, { name: 'KOBRIX02.RVX' },
  { name: 'KOBRIX01.RVX' },
];
const kRequired = kDataFiles.filter((f) => !f.optional).map((f) => f.name).sort();
const kNineFiles = 'all nine files KOBRIX01.RVX to KOBRIX09.RVX';
// Downloads at once: the first files the show reads arrive early, and the link stays busy.
const kParallelDownloads = 2;
// More than any data set needs, and what a page can hold without trouble.
const kLargestFile = 256 * 1024 * 1024;

// --- the files the run waits for ---------------------------------------------

// The set in use: the files that have arrived whole, the ones still coming,
// and what has come of each download.
let dataSet = null;
const waiters = []; // the run's waits for a file or a wake-up

// Each waiter's check gives its answer, or undefined while there is none;
// woken, a waiter without one gets its woken value.
function settleWaiters(woken) {
  for (const w of waiters.splice(0)) {
    const result = w.check();
    if (result !== undefined) {
      w.resolve(result);
    } else if (woken) {
      w.resolve(w.woken);
    } else {
      waiters.push(w);
    }
  }
}

function wait(check, woken) {
  const now = check();
  return now !== undefined ? now : new Promise((resolve) => waiters.push({ check, resolve, woken }));
}

const baseName = (path) => path.split('/').pop();
const isPending = (name) => dataSet && dataSet.pending.has(name);

// For the program: 1 when it may open path (the file is there, or will not
// come), 0 when woken for another reason.
page.fileArrived = (path) => {
  const name = baseName(path);
  if (isPending(name)) {
    dataSet.waitingFor = name;
    showProgress();
  }
  return wait(() => (isPending(name) ? undefined : 1), 0);
};
// A data file's size once known (the server's word, or the file itself);
// -1 for none, -2 when woken for another reason.
page.fileSize = (path) => wait(() => {
  const name = baseName(path);
  const bytes = dataSet && dataSet.files[name];
  if (bytes) return bytes.length;
  const size = dataSet && dataSet.sizes && dataSet.sizes[name];
  if (isPending(name)) return size && size.total ? size.total : undefined;
  return -1;
}, -2);
page.untilWoken = () => wait(() => undefined, 0);
page.sleepOrWake = (ms) => new Promise((resolve) => {
  const w = { check: () => undefined, woken: 0 };
  const timer = setTimeout(() => {
    const i = waiters.indexOf(w);
    if (i >= 0) waiters.splice(i, 1);
    resolve();
  }, ms);
  w.resolve = () => {
    clearTimeout(timer);
    resolve();
  };
  waiters.push(w);
});
page.wake = () => settleWaiters(true);

const mb = (n) => (n / 1e6).toFixed(1);
const progress = document.getElementById('progress');

// The download's progress on its line, and which file the run waits for.
export function showProgress() {
  const set = dataSet;
  if (!set || !set.pending.size) {
    progress.hidden = true;
    return;
  }
  let got = 0;
  let total = 0;
  for (const f of Object.values(set.sizes)) {
    got += f.got;
    total += f.total;
  }
  progress.hidden = false;
  progress.textContent = `Data ${mb(got)} of ${total ? mb(total) : '?'} MB`;
  if (set.waitingFor && set.pending.has(set.waitingFor) && page.state === 'running') {
    const f = set.sizes[set.waitingFor];
    say(`The show waits for ${set.waitingFor} (${mb(f ? f.got : 0)} of ${f && f.total ? mb(f.total) : '?'} MB)…`);
  }
}

function writeFile(name, bytes) {
  try {
    Module.FS.mkdir('/data');
  } catch (e) {
    // there already
  }
  // The program's file system keeps the page's bytes, without a copy.
  Module.FS.writeFile('/data/' + name, bytes, { canOwn: true });
}

// The set's files that are there into the program's /data, and no other.
function writeDataSet(set) {
  for (const f of kDataFiles) {
    if (set.files[f.name]) {
      writeFile(f.name, set.files[f.name]);
    } else {
      try {
        Module.FS.unlink('/data/' + f.name);
      } catch (e) {
        // not there
      }
    }
  }
}

function arrived(set, name, bytes) {
  set.pending.delete(name);
  if (bytes) set.files[name] = bytes;
  if (set !== dataSet) return;
  if (bytes && programReady) writeFile(name, bytes);
  if (!set.pending.size && kRequired.every((n) => set.files[n])) {
    page.dataMs = performance.now();
    keepForOffline(set);
  }
  const waited = set.waitingFor === name;
  showProgress();
  settleWaiters(false);
  if (waited && page.state === 'running') say(runningText(), false, 'hint');
}

function sizeText(n) {
  return n >= 1e9 ? (n / 1e9).toFixed(1) + ' GB' : mb(n) + ' MB';
}

// A file of the set as the visitor finds it: sets/mine/REPORT.TXT on the
// site (as ?data= named the place), the name chosen for their own file.
function shownName(set, name) {
  if (set && set.chosen && set.chosen[name]) return set.chosen[name];
  return (set && set.where !== undefined ? set.where : '') + name;
}

// The program's messages name its own /data/NAME: the same file as the visitor finds it.
export function asVisitorSees(text) {
  return text.replace(/\/data\/([A-Za-z0-9.]+)/g, (all, name) => (dataSet ? shownName(dataSet, name) : name));
}

// A server's answer that is not the file: the set somewhere else after a
// redirect (then it is another site's set, and would be kept under this
// one's addresses), or a web page in its place (a host that answers a
// missing file with its own page).
function notTheFile(set, name, response) {
  const final = new URL(response.url || new URL(name, set.base).href);
  if (final.origin !== location.origin) {
    return `${shownName(set, name)} was redirected to ${final.origin}: the page plays only data sets of this site (${location.origin}).`;
  }
  if (/^text\/html/i.test(response.headers.get('Content-Type') || '')) {
    return `the server sent a web page for ${shownName(set, name)}, not the file`;
  }
  return null;
}

// One file of a set from the site, read whole or refused with its reason.
async function download(set, name) {
  const url = new URL(name, set.base).href;
  const size = set.sizes[name];
  let response;
  try {
    response = await fetch(url, { signal: set.abort.signal });
  } catch (e) {
    if (set.abort.signal.aborted) return;
    throw new Error(`${shownName(set, name)} could not be fetched from ${url} (${e.message}).`);
  }
  if (response.status === 404 || response.status === 410) return 'missing';
  if (!response.ok) {
    throw new Error(`${shownName(set, name)}: the server answered ${response.status} ${response.statusText}.`);
  }
  const wrong = notTheFile(set, name, response);
  if (wrong) {
    response.body?.cancel().catch(() => {});
    // An optional file's web page is the host's answer for a file it lacks.
    if (/^the server sent a web page/.test(wrong) && kDataFiles.find((f) => f.name === name).optional) return 'missing';
    throw new Error(/^the server/.test(wrong) ? wrong[0].toUpperCase() + wrong.slice(1) + '.' : wrong);
  }
  // A compressed answer names the length of what is sent, not of the file:
  // then no length is held to it.
  const coded = Boolean(response.headers.get('Content-Encoding'));
  const announced = coded ? 0 : Number(response.headers.get('Content-Length')) || 0;
  if (announced > kLargestFile) {
    set.abort.abort();
    throw new Error(`${shownName(set, name)} is ${sizeText(announced)}, more than the page takes for a data file ` +
      `(${sizeText(kLargestFile)}).`);
  }
  // Without a length in the answer, the one the server gave for HEAD.
  const expected = coded ? 0 : announced || size.total;
  size.total = expected;
  const chunks = [];
  const reader = response.body.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      size.got += value.length;
      if (size.got > kLargestFile) {
        throw new Error(`more than the page takes for a data file (${sizeText(kLargestFile)})`);
      }
      if (set === dataSet) showProgress();
    }
  } catch (e) {
    if (set.abort.signal.aborted) return;
    reader.cancel().catch(() => {});
    throw new Error(`${shownName(set, name)} could not be read whole: ${e.message}, after ${sizeText(size.got)}` +
      (expected ? ` of ${sizeText(expected)}.` : ' (the server named no length).'));
  }
  if (expected && size.got !== expected) {
    throw new Error(`${shownName(set, name)} ends after ${sizeText(size.got)} of the ${sizeText(expected)} the server ` +
      `announced${announced ? '' : ' (for HEAD; the download named no length)'}.`);
  }
  const bytes = new Uint8Array(size.got);
  let at = 0;
  for (const c of chunks) {
    bytes.set(c, at);
    at += c.length;
  }
  arrived(set, name, bytes);
  return 'ok';
}

function dataFail(set, text) {
  if (set !== dataSet || set.failed) return;
  set.failed = text;
  set.abort.abort();
  progress.hidden = true;
  stopRun();
  fail(text + ' You can also choose or drop your own nine files.');
}

// Fetches the set at base: first what the server says of each file (the
// sizes for the progress line, a missing file at once), then the files,
// kParallelDownloads at a time, in the order the show reads them.
function fetchDataSet(base, cache, where) {
  const set = {
    base, cache, where, files: {}, sizes: {}, pending: new Set(kDataFiles.map((f) => f.name)),
    abort: new AbortController(),
  };
  const missing = [];
  const queue = kDataFiles.slice();
  // An optional file the server lacks is known absent at once: the show
  // waits for the report's script before its menu.
  const ask = (f) => fetch(new URL(f.name, base), { method: 'HEAD', signal: set.abort.signal })
    .then((r) => ({ f, status: r.status, size: notTheFile(set, f.name, r) ? 0 : Number(r.headers.get('Content-Length')) || 0 }),
      () => ({ f, status: 0, size: 0 })) // not known: the download will tell
    .then((h) => {
      set.sizes[h.f.name] = { got: 0, total: h.status === 200 ? h.size : 0 };
      if (h.status === 404 || h.status === 410) {
        queue.splice(queue.indexOf(h.f), 1);
        if (h.f.optional) arrived(set, h.f.name, null);
        else missing.push(h.f.name);
      }
      if (set === dataSet) settleWaiters(false);
    });

  const next = async () => {
    for (let f; (f = queue.shift()) && !set.failed;) {
      let result;
      try {
        result = await download(set, f.name);
      } catch (e) {
        dataFail(set, e.message);
        return;
      }
      if (result === 'missing') {
        if (!f.optional) missing.push(f.name);
        arrived(set, f.name, null);
      }
    }
  };
  Promise.all(kDataFiles.map(ask)).then(() => {
    if (!missing.length) return Promise.all(Array.from({ length: kParallelDownloads }, next));
  }).then(() => {
    if (missing.length) {
      dataFail(set, `The data set at ${where || base} lacks ${missing.sort().join(', ')}: the show needs ${kNineFiles}.`);
    }
  });
  return set;
}

// Where the set is: its address, and the place as ?data= named it (sets/mine/).
function dataPlace() {
  let where = params.get('data') || 'data/';
  if (!where.endsWith('/')) where += '/';
  const base = new URL(where, location.href);
  if (base.origin !== location.origin) {
    throw new Error('?data= must name a place on this site (' + location.origin + '), not ' + base.origin + '.');
  }
  return { base: base.href, where };
}

// The visitor's own files, read here and never sent anywhere.
async function readOwnFiles(list) {
  const byName = {};
  for (const f of list) byName[f.name.toUpperCase()] = f;
  const missing = kRequired.filter((n) => !byName[n]);
  if (missing.length) {
    throw new Error('Your files lack ' + missing.join(', ') + `: choose or drop ${kNineFiles} together.`);
  }
  const set = { files: {}, sizes: {}, chosen: {}, pending: new Set(), abort: new AbortController() };
  for (const { name } of kDataFiles) {
    const file = byName[name];
    if (!file) continue;
    set.chosen[name] = file.name;
    if (file.size > kLargestFile) {
      throw new Error(`${name} is ${sizeText(file.size)}, more than the page takes for a data file (${sizeText(kLargestFile)}).`);
    }
    try {
      set.files[name] = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      throw new Error(`${name} could not be read whole: ${e.message}`);
    }
  }
  return set;
}

// --- offline -----------------------------------------------------------------

// After a visit, the page, the program (service-worker.js caches them) and
// the data set it played are there without a network. The page's own set
// is kept by itself; another ?data= set only when the visitor asks (the
// button), and the visitor's own files never.
const kCache = 'kobrix';
const keepButton = document.getElementById('keep');
function keepForOffline(set) {
  if (!('serviceWorker' in navigator) || !window.caches) return;
  navigator.serviceWorker.register('service-worker.js').catch(() => {});
  if (set.cache) {
    keepSet(set);
  } else if (set.base) {
    keepButton.hidden = false;
    keepButton.onclick = () => {
      keepButton.hidden = true;
      keepSet(set).then(() => say('This data set plays offline now too.'));
    };
  }
}
// An optional file the set lacks is kept as the server's 404: offline, where
// no HEAD request is answered, the page learns so from its download.
function keepSet(set) {
  return caches.open(kCache).then((cache) => Promise.all(kDataFiles.map(({ name }) => {
    const bytes = set.files[name];
    return cache.put(new URL(name, set.base).href, bytes
      ? new Response(bytes, {
        headers: { 'Content-Type': 'application/octet-stream', 'Content-Length': String(bytes.length) },
      })
      : new Response(null, { status: 404, statusText: 'Not Found' }));
  }))).then(() => (page.offlineReady = true), () => {});
}

// --- the visitor's own files -------------------------------------------------

// Takes the files as the set in use: false when they are no set, said on the
// bottom line.
export async function useOwnFiles(list) {
  let set;
  try {
    set = await readOwnFiles(list);
  } catch (e) {
    say(e.message, true);
    return false;
  }
  if (dataSet) dataSet.abort.abort();
  dataSet = set;
  progress.hidden = true;
  keepButton.hidden = true;
  keepForOffline(set);
  if (page.state === 'error') page.state = 'loading';
  return true;
}

// --- the program -------------------------------------------------------------

// Put in /data for a run: the set's files, or false when the set failed.
export function dataForRun() {
  if (dataSet.failed) return false;
  writeDataSet(dataSet);
  return true;
}

// Ends the run in progress, for a set that failed: set by loadProgram.
let stopRun = () => {};
let programReady = false;
export const isProgramReady = () => programReady;

let dataStarted = false;
function startData() {
  if (dataStarted || dataSet) return;
  dataStarted = true;
  try {
    const { base, where } = dataPlace();
    dataSet = fetchDataSet(base, !params.has('data'), where);
  } catch (e) {
    dataSet = { failed: e.message, pending: new Set(), abort: new AbortController() };
    fail(e.message);
  }
}

// The program first, alone on the link; compiled while it streams in when
// the server says application/wasm, else from its bytes (one download
// either way). The data set follows, and the menu does not wait for it.
// The program's response, its download's progress said on the bottom line
// as its bytes pass ("Loading the program, 0.8 of 2.0 MB"). A compressed
// download names the length of what is sent, not of the program: then only
// what has come is said.
function withProgress(response) {
  if (!response.body || !window.ReadableStream) return response;
  const total = response.headers.get('Content-Encoding') ? 0 : Number(response.headers.get('Content-Length')) || 0;
  const reader = response.body.getReader();
  let got = 0;
  let saidAt = 0;
  const stream = new ReadableStream({
    async pull(controller) {
      const { done, value } = await reader.read();
      if (done) {
        controller.close();
        return;
      }
      got += value.length;
      const now = performance.now();
      if (page.state === 'loading' && now - saidAt > 100) {
        saidAt = now;
        say(`Loading the program, ${mb(got)}${total ? ' of ' + mb(total) : ''} MB…`);
      }
      controller.enqueue(value);
    },
    cancel: (why) => reader.cancel(why),
  });
  return new Response(stream, { status: response.status, statusText: response.statusText, headers: response.headers });
}

function instantiate(imports, receive) {
  // Begun by index.html as the page came in.
  const program = window.kobrixProgram || fetch('kobrix.wasm');
  window.kobrixProgram = null;
  program.then((answer) => {
    if (!answer.ok) throw new Error('kobrix.wasm: the server answered ' + answer.status);
    const response = withProgress(answer);
    const type = response.headers.get('Content-Type') || '';
    if (type.split(';')[0].trim() === 'application/wasm' && WebAssembly.instantiateStreaming) {
      return WebAssembly.instantiateStreaming(response, imports);
    }
    return response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
  }).then((result) => {
    startData();
    receive(result.instance);
  }, (e) => {
    fail('The program could not be loaded (' + e.message + '): build it with scripts/web.');
  });
  return {};
}

// Loads the program (kobrix.js and kobrix.wasm, window.Module) and the data
// set; resolves once the program can run, with the set's first files on
// their way. stop() ends the run in progress, for a set that failed.
export function loadProgram(stop) {
  stopRun = stop;
  const loaded = new Promise((resolve, reject) => {
    window.Module = {
      print: (text) => console.log(text),
      printErr: (text) => {
        console.warn(text);
        if (page.state === 'running') say(asVisitorSees(text), true);
      },
      instantiateWasm: instantiate,
      onRuntimeInitialized: resolve,
      onAbort: (what) => reject(new Error('The program stopped: ' + what)),
    };
  });
  const script = document.createElement('script');
  script.src = 'kobrix.js';
  script.onerror = () => fail('kobrix.js is missing beside the page: build it with scripts/web.');
  document.body.appendChild(script);
  return loaded.then(() => {
    programReady = true;
    startData();
  });
}
