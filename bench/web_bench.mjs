// The page in headless chromium: the time from navigation to the menu on the
// canvas, locally (python3 -m http.server, as a visitor's site might serve
// it, uncompressed) and over a link of 10 Mbit/s with 40 ms round trips
// (the page tests' server, which sends at that speed, served plain and with
// the build's .br/.gz copies), each load in a fresh browser context with no
// cache and no service worker, beside the floor of the link: a page that
// downloads the same bytes over the same link and draws one picture; the
// size of what a visitor downloads; and the CPU of the whole browser while
// the report plays and while a caption stands still, each against the
// browser's floor measured in the same run: a page that only wakes on the
// show's schedule and plays a tone through the same kind of audio node.
// Beside it, the floor with the pictures: the same page that also puts the
// pictures the show presented (recorded from the page in a run before) on a
// canvas of the same size at the same times, which is what any page showing
// the report must at least pay the browser for. And the floor with the
// pictures and the music: the same, playing the music the page played in
// that run (its own samples, not a tone) through the same kind of
// AudioWorklet, fed as the page feeds its own (pieces of 0.05 s or more,
// 0.15 s ahead, each a message): what any page playing the report's music
// pays besides rendering it.
//
//   node bench/web_bench.mjs [WEB_DIR]      (after scripts/web and npm ci in tests/web)
//   SECONDS_OF_REPORT=30 (default) sets how long the report and the floor are measured; 0 measures the loads only.
//   ROUNDS=3 (default): rounds of the page, the floor, the floor with the pictures and the window
//   (bench/window_bench.sh on WINDOW_BUILD, default build/release), all four at once; the medians
//   are the figures (this machine's speed varies a good deal from one minute to the next).
//   LINK_ROUNDS=3 (default): rounds over the slow link, each the page and its floor, plain and compressed.
//   CPU_ONLY=1: only the CPU rounds (no loads, no link rounds, no sizes), to try a change to the page quickly.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { engineMissing, openEngine } from '../tests/web/engines.mjs';
import { findChromium, launchChromium, serve, waitInPage } from '../tests/web/web_testing.mjs';

const webDir = process.argv[2] || new URL('../build/web', import.meta.url).pathname;
const span = Number(process.env.SECONDS_OF_REPORT || 30);
const chromium = findChromium();
if (!chromium || !fs.existsSync(path.join(webDir, 'kobrix.wasm'))) {
  console.error('web_bench: needs chromium and scripts/web\'s build in ' + webDir);
  process.exit(1);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What the page loads besides the data set.
const sizes = (files) => files.reduce((n, f) => {
  const bytes = fs.readFileSync(path.join(webDir, f));
  return { raw: n.raw + bytes.length, gz: n.gz + zlib.gzipSync(bytes, { level: 9 }).length };
}, { raw: 0, gz: 0 });
const program = sizes(['kobrix.js', 'kobrix.wasm']);
// The build's own compressed copies of the program, as a server sends them.
const copies = (ext) => ['kobrix.js', 'kobrix.wasm'].reduce((n, f) => {
  const file = path.join(webDir, f + ext);
  return n === null || !fs.existsSync(file) ? null : n + fs.statSync(file).size;
}, 0);
const programBr = copies('.br');
const programGz = copies('.gz');
// The page's own modules, as scripts/web copies them.
const pageModules = fs.readdirSync(webDir).filter((f) => f.endsWith('.js') && f !== 'kobrix.js' && f !== 'service-worker.js');
const everything = sizes(['index.html', ...pageModules, 'kobrix.js', 'kobrix.wasm']);
const mb = (n) => (n / 1e6).toFixed(2) + ' MB';

// The CPU time of a process and all its descendants, in clock ticks.
function treeTicks(root) {
  const parents = new Map();
  const ticks = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(pid), Number(fields[1]));
      ticks.set(Number(pid), Number(fields[11]) + Number(fields[12]));
    } catch (e) {
      // gone meanwhile
    }
  }
  let sum = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parents.get(p) || 0) {
      if (p === root) {
        sum += t;
        break;
      }
    }
  }
  return sum;
}

// python3 -m http.server on a free port of 127.0.0.1.
function pythonServer(dir) {
  const child = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '-d', dir],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /port (\d+)/.exec(out);
      if (m) resolve({ url: `http://127.0.0.1:${m[1]}/`, close: () => child.kill() });
    });
    child.on('exit', () => reject(new Error('python3 -m http.server did not start')));
  });
}

// A load in a browser context of its own (no cache, no service worker, no
// storage of an earlier load): navigation to the menu on the canvas, in ms,
// and the files whose download had ended by then.
async function timeToMenu(browser, url) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setCacheEnabled(false);
    await page.setBypassServiceWorker(true);
    const finished = [];
    page.on('requestfinished', (r) => finished.push(r.url()));
    await page.goto(url, { waitUntil: 'domcontentloaded' });
    await waitInPage(page, () => window.kobrixPage.firstPictureMs > 0, undefined, 60000);
    const ms = await page.evaluate(() => window.kobrixPage.firstPictureMs);
    return { ms, files: finished.slice() };
  } finally {
    await context.close();
  }
}

// The floor of the link: a page that fetches the files the page had
// downloaded by its menu (its own HTML standing for index.html), all at
// once as the page starts them, and then draws one picture; the time from
// navigation to that picture.
const kLinkFloor = `<!doctype html><body style="margin: 0; background: #000">
<canvas id="screen" width="320" height="200" style="width: 1280px; height: 960px"></canvas><script>
window.kobrixPage = { firstPictureMs: 0 };
Promise.all(FILES.map((f) => fetch('../' + f, { cache: 'no-store' }).then((r) => {
  if (!r.ok) throw new Error(f + ': ' + r.status);
  return r.arrayBuffer();
}))).then(() => {
  const context = document.getElementById('screen').getContext('2d', { alpha: false });
  const image = new ImageData(320, 200);
  image.data.fill(170);
  context.putImageData(image, 0, 0);
  requestAnimationFrame(() => (window.kobrixPage.firstPictureMs = performance.now()));
});
</script></body>`;

async function timeToFloor(browser, url, files) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setCacheEnabled(false);
    await page.setBypassServiceWorker(true);
    await page.goto(url + 'bench/link_floor.html?files=' + encodeURIComponent(JSON.stringify(files)),
      { waitUntil: 'domcontentloaded' });
    await waitInPage(page, () => window.kobrixPage.firstPictureMs > 0, undefined, 60000);
    return await page.evaluate(() => window.kobrixPage.firstPictureMs);
  } finally {
    await context.close();
  }
}

// The loads over the slow link, through the page tests' server, which sends
// each answer after a round trip at the link's speed (shared by all of a
// load's answers): rounds of the page and its floor, served plain and with
// the build's compressed copies, the four one after another in each round.
async function linkRounds(browser, rounds) {
  const floorDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kobrix-link-floor-'));
  fs.writeFileSync(path.join(floorDir, 'link_floor.html'), kLinkFloor.replace('FILES',
    'JSON.parse(new URLSearchParams(location.search).get("files"))'));
  const server = await serve(webDir, { bench: floorDir });
  const load = async (compressed, what, files) => {
    const slot = server.newSlot();
    slot.link = { bitsPerSecond: 10e6, latencyMs: 40, free: 0 };
    slot.compressed = compressed;
    try {
      const base = server.url + slot.prefix;
      if (what === 'page') return await timeToMenu(browser, base);
      return { ms: await timeToFloor(browser, base, files) };
    } finally {
      server.dropSlot(slot);
    }
  };
  // The page's files by the menu, relative to the page, without index.html.
  const relative = (r) => r.files.map((u) => u.replace(/^.*\/_page\/[0-9]+\//, '')).filter((f) => f && f !== 'index.html');
  const out = [];
  try {
    for (let round = 1; round <= rounds; round++) {
      const r = {};
      for (const compressed of [false, true]) {
        const page = await load(compressed, 'page');
        const files = relative(page);
        const floor = await load(compressed, 'floor', files);
        r[compressed ? 'compressed' : 'plain'] = { page: page.ms, floor: floor.ms, files };
      }
      out.push(r);
      const say = (x) => `page ${x.page.toFixed(0)} ms, floor ${x.floor.toFixed(0)} ms (${(x.page / x.floor).toFixed(2)}x)`;
      console.log(`link round ${round}: plain: ${say(r.plain)}; compressed: ${say(r.compressed)}`);
    }
  } finally {
    await server.close();
    fs.rmSync(floorDir, { recursive: true, force: true });
  }
  return out;
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
const kAnswerPause = 1000;
const hz = 100;

// Still stretches (no new picture on the canvas for more than stillMs) while
// the page plays for seconds: their CPU per second, and their total length.
async function stillStretches(page, pid, seconds, stillMs = 1500) {
  let ticks = 0;
  let time = 0;
  let prev = null; // the last poll: { frame, changedAt, now, ticks }
  for (const end = Date.now() + seconds * 1000; Date.now() < end;) {
    await sleep(250);
    const frame = await page.evaluate(() => window.kobrixPage.drawnFrame);
    const now = Date.now();
    const t = treeTicks(pid);
    const same = prev && frame === prev.frame;
    // Counted from a poll at which the picture had stood stillMs, to one at which it still stands.
    if (same && prev.now - prev.changedAt >= stillMs) {
      ticks += t - prev.ticks;
      time += now - prev.now;
    }
    prev = { frame, changedAt: same ? prev.changedAt : now, now, ticks: t };
  }
  return { cpu: time ? (100 * ticks) / hz / (time / 1000) : NaN, seconds: time / 1000 };
}

// The menu answered as the window's benchmark answers it (normal machine,
// standard VGA, the first mood), at a reader's pace: a second after the menu
// shows, then a second between answers. The report then plays from the first
// picture of its own mode, with the data set there whole.
async function answerMenu(page) {
  await page.setViewport({ width: 1280, height: 1000 });
  await page.goto(server.url);
  await waitInPage(page, () => window.kobrixPage.firstPictureMs > 0);
  for (const key of ['2', '2', '1']) {
    await sleep(kAnswerPause);
    await page.keyboard.press(key);
  }
  await waitInPage(page, () => window.kobrixPage.mode === 1 && window.kobrixPage.dataMs > 0, undefined, 60000);
}

// The pictures the page presents over the first seconds of the report, with
// their times from its start, and the music it plays (planar pieces, at the
// recording browser's rate): a run of their own, as copying them would cost
// the measured page.
let music = { rate: 0, pieces: [] };
async function recordPictures(browser, seconds) {
  const page = await browser.newPage();
  const pictures = [];
  await page.exposeFunction('kobrixBenchPicture', (t, width, height, base64) =>
    pictures.push({ t, width, height, rgba: Buffer.from(base64, 'base64') }));
  await page.exposeFunction('kobrixBenchMusic', (rate, base64) => {
    music.rate = rate;
    music.pieces.push(Buffer.from(base64, 'base64'));
  });
  await page.evaluateOnNewDocument((ms) => {
    let t0 = -1;
    window.kobrixBenchStart = () => (t0 = performance.now());
    const hook = setInterval(() => {
      if (!window.kobrixPage || !window.kobrixPage.draw) return;
      clearInterval(hook);
      const draw = window.kobrixPage.draw;
      window.kobrixPage.draw = function (at, width, height, ...rest) {
        const t = performance.now() - t0;
        if (t0 >= 0 && t <= ms) {
          const bytes = window.Module.HEAPU8.subarray(at, at + width * height * 4);
          let text = '';
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
          window.kobrixBenchPicture(t, width, height, btoa(text));
        }
        return draw.call(this, at, width, height, ...rest);
      };
      const push = window.kobrixPage.audioPush;
      window.kobrixPage.audioPush = function (at, frames, peak) {
        const t = performance.now() - t0;
        if (t0 >= 0 && t <= ms) {
          const bytes = window.Module.HEAPU8.subarray(at, at + 8 * frames);
          let text = '';
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
          window.kobrixBenchMusic(window.kobrixPage.audioRate(), btoa(text));
        }
        return push.call(this, at, frames, peak);
      };
    }, 1);
  }, seconds * 1000);
  await answerMenu(page);
  await page.evaluate(() => window.kobrixBenchStart());
  await sleep(seconds * 1000 + 500);
  // The size the page shows its canvas at, for the floor's.
  stage = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return { width: c.clientWidth, height: c.clientHeight };
  });
  await page.close();
  return pictures;
}

// The report: the browser's CPU over its first span seconds, then over the
// still stretches of the next span seconds.
async function pageRound(browser, span, ready, shared) {
  const page = await browser.newPage();
  await answerMenu(page);
  shared.reportStart = Date.now();
  await ready();
  const pid = browser.process().pid;
  const before = treeTicks(pid);
  const frameBefore = await page.evaluate(() => window.kobrixPage.frame);
  await sleep(span * 1000);
  const after = treeTicks(pid);
  const frameAfter = await page.evaluate(() => window.kobrixPage.frame);
  const still = await stillStretches(page, pid, span);
  const shown = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return { peak: window.kobrixPage.audioPeak, path: window.kobrixPage.audioPath,
      canvas: `${c.clientWidth}x${c.clientHeight} (drawn ${c.width}x${c.height})` };
  });
  await page.close();
  return { cpu: (100 * (after - before)) / hz / span, fps: (frameAfter - frameBefore) / span, still, ...shown };
}

// The browser's own share: a page that only wakes on the show's schedule and
// plays a tone through an AudioWorklet, as the page plays its music. Given
// the recorded pictures (loadPictures, then playPictures), it also puts them
// on a canvas as the page does (each at the browser's next repaint after its
// time, only the part that differs from the picture before, the canvas at the
// picture's own size scaled by nearest neighbour to the size the page shows
// it at in the same viewport, read when the pictures were recorded).
let stage = { width: 1280, height: 960 };
async function openFloorPage(browser, withMusic = false) {
  const floorPage = await browser.newPage();
  await floorPage.setViewport({ width: 1280, height: 1000 });
  await floorPage.goto(server.url + 'data/');
  await floorPage.setContent(`<!doctype html><body style="margin: 0; background: #000">
    <canvas id="screen" width="320" height="200" style="display: block; width: ${stage.width}px;
      height: ${stage.height}px; image-rendering: pixelated"></canvas><script>
    window.kobrixPage = { drawnFrame: 0 };
    window.loadPictures = async (url) => {
      const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
      const view = new DataView(bytes.buffer);
      const list = [];
      let before = null;
      for (let at = 0; at < bytes.length;) {
        const t = view.getFloat64(at, true), width = view.getUint16(at + 8, true), height = view.getUint16(at + 10, true);
        const size = width * height * 4;
        const image = new ImageData(new Uint8ClampedArray(bytes.buffer, at + 12, size), width, height);
        // What differs from the picture before, as the page draws it.
        let part = [0, 0, width, height];
        if (before && before.width === width && before.height === height) {
          const a = new Uint32Array(image.data.buffer, image.data.byteOffset, width * height);
          const b = new Uint32Array(before.data.buffer, before.data.byteOffset, width * height);
          part = [width, height, 0, 0];
          for (let y = 0; y < height; y++) {
            for (let x = 0; x < width; x++) {
              if (a[y * width + x] === b[y * width + x]) continue;
              part = [Math.min(part[0], x), Math.min(part[1], y), Math.max(part[2], x + 1), Math.max(part[3], y + 1)];
            }
          }
        }
        list.push({ t, image, part });
        before = image;
        at += 12 + size;
      }
      window.list = list;
    };
    // From offset ms into the report (the picture on the screen then drawn whole at once).
    window.playPictures = (offset) => {
      const list = window.list;
      const canvas = document.getElementById('screen');
      const context = canvas.getContext('2d', { alpha: false });
      const start = performance.now() - offset;
      let next = 0;
      while (next < list.length && list[next].t < offset) next++;
      if (next > 0) {
        const { image } = list[next - 1];
        canvas.width = image.width;
        canvas.height = image.height;
        context.putImageData(image, 0, 0);
      }
      (function show() {
        if (next >= list.length) return;
        setTimeout(() => requestAnimationFrame(() => {
          const { image, part } = list[next++];
          if (canvas.width !== image.width || canvas.height !== image.height) {
            canvas.width = image.width;
            canvas.height = image.height;
          }
          const [x0, y0, x1, y1] = part;
          if (x0 < x1) context.putImageData(image, 0, 0, x0, y0, x1 - x0, y1 - y0);
          window.kobrixPage.drawnFrame++;
          show();
        }), Math.max(0, start + list[next].t - performance.now()));
      })();
    };
    // The music (loadMusic, then playMusic): kept 0.15 s ahead of the
    // output at each wake-up, in pieces of 0.05 s or more, each a message.
    window.loadMusic = async (url) => {
      const bytes = await (await fetch(url)).arrayBuffer();
      const [rate, n] = new Uint32Array(bytes, 0, 2);
      window.music = { rate, left: new Float32Array(bytes, 8, n), right: new Float32Array(bytes, 8 + 4 * n, n), at: 0,
        playing: false };
    };
    window.playMusic = (offset) => {
      window.music.at = Math.floor((offset / 1000) * window.music.rate) % window.music.left.length;
      window.music.playing = true;
    };
    function feedMusic() {
      const m = window.music, out = window.musicOut;
      if (!m || !m.playing || !out || window.audio.state !== 'running') return;
      const rate = window.audio.sampleRate;
      const played = out.told.played + (window.audio.currentTime - out.told.time) * rate;
      const room = Math.round(rate * 0.15 - Math.max(0, out.pushed - Math.min(out.pushed, played)));
      if (room < rate * 0.05) return;
      if (m.at + room > m.left.length) m.at = 0;
      const piece = new Float32Array(2 * room);
      piece.set(m.left.subarray(m.at, m.at + room), 0);
      piece.set(m.right.subarray(m.at, m.at + room), room);
      m.at += room;
      out.pushed += room;
      out.node.port.postMessage(piece, [piece.buffer]);
    }
    const period = 1000 / 70.086;
    let next = performance.now();
    (function tick() { feedMusic(); next += period; setTimeout(tick, Math.max(0, next - performance.now())); })();
    const feeder = 'registerProcessor("feed", class extends AudioWorkletProcessor { constructor() { super();' +
      ' this.q = []; this.at = 0; this.played = 0; this.told = 0; this.toldAt = 0; this.port.onmessage = (e) => this.q.push(e.data); }' +
      ' process(i, o) { const l = o[0][0], r = o[0][1]; let k = 0;' +
      ' while (k < l.length && this.q.length) { const p = this.q[0], f = p.length / 2, n = Math.min(l.length - k, f - this.at);' +
      ' l.set(p.subarray(this.at, this.at + n), k); r.set(p.subarray(f + this.at, f + this.at + n), k);' +
      ' k += n; this.at += n; this.played += n; if (this.at === f) { this.q.shift(); this.at = 0; } }' +
      ' l.fill(0, k); r.fill(0, k);' +
      ' if (this.played !== this.told && currentTime - this.toldAt >= 0.25) {' +
      ' this.port.postMessage({ played: this.played, time: currentTime }); this.told = this.played; this.toldAt = currentTime; }' +
      ' return true; } });';
    const tone = 'registerProcessor("tone", class extends AudioWorkletProcessor { process(i, o) {' +
      ' const l = o[0][0], r = o[0][1]; for (let k = 0; k < l.length; k++) l[k] = r[k] = 0.3 * Math.sin((this.p = (this.p || 0) + 0.05));' +
      ' return true; } });';
    document.addEventListener('keydown', async () => {
      if (window.audio) return;
      const audio = (window.audio = new AudioContext());
      if (${withMusic}) {
        // As the page plays its music: a worklet fed pieces, through a gain node.
        await audio.audioWorklet.addModule(URL.createObjectURL(new Blob([feeder], { type: 'text/javascript' })));
        const gain = audio.createGain();
        gain.connect(audio.destination);
        const node = new AudioWorkletNode(audio, 'feed', { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
        node.connect(gain);
        const out = { node, pushed: 0, told: { played: 0, time: audio.currentTime } };
        node.port.onmessage = (e) => (out.told = e.data);
        window.musicOut = out;
        return;
      }
      await audio.audioWorklet.addModule(URL.createObjectURL(new Blob([tone], { type: 'text/javascript' })));
      new AudioWorkletNode(audio, 'tone', { numberOfInputs: 0, outputChannelCount: [2] }).connect(audio.destination);
    });
  </script></body>`);
  await floorPage.keyboard.press('a');
  await sleep(3000);
  return floorPage;
}

async function floorRound(browser, span, ready) {
  const pid = browser.process().pid;
  const floorPage = await openFloorPage(browser);
  await ready();
  const floorBefore = treeTicks(pid);
  await sleep(span * 1000);
  const floor = (100 * (treeTicks(pid) - floorBefore)) / hz / span;
  // The same polling as the still stretches, on a page that never draws.
  const floorStill = await stillStretches(floorPage, pid, span, 0);
  await floorPage.close();
  return { floor, floorStill };
}

// The floor with the pictures, played from where the page's report is when
// the round starts, as long as the page is measured: over span seconds, then
// over its still stretches (the captions) of the next span seconds, polled
// as the page's are.
// With withMusic, it also plays the page's music as the page feeds it.
async function picturesRound(browser, span, url, ready, shared, withMusic = false) {
  const pid = browser.process().pid;
  const floorPage = await openFloorPage(browser, withMusic);
  await floorPage.evaluate((u) => window.loadPictures(u), url);
  if (withMusic) await floorPage.evaluate((u) => window.loadMusic(u), url + 'music');
  await ready();
  await floorPage.evaluate((offset, withMusic) => {
    window.playPictures(offset);
    if (withMusic) window.playMusic(offset);
  }, Date.now() - shared.reportStart, withMusic);
  const before = treeTicks(pid);
  await sleep(span * 1000);
  const pictures = (100 * (treeTicks(pid) - before)) / hz / span;
  const picturesStill = await stillStretches(floorPage, pid, span);
  // Seconds of music fed to its worklet.
  const fed = await floorPage.evaluate(() => (window.musicOut ? window.musicOut.pushed / window.audio.sampleRate : 0));
  await floorPage.close();
  return { pictures, picturesStill, fed };
}

// The window's benchmark, started with the browsers: its CPU with the X
// server over the same span of the report, or null without a native build.
function windowRound(span) {
  const build = process.env.WINDOW_BUILD || new URL('../build/release', import.meta.url).pathname;
  if (!fs.existsSync(path.join(build, 'kobrix'))) return Promise.resolve(null);
  const script = new URL('window_bench.sh', import.meta.url).pathname;
  const child = spawn('bash', [script, build], { env: { ...process.env, SECONDS_OF_REPORT: String(span) },
    stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  return new Promise((resolve) => child.on('exit', () => {
    const m = /with the X server: ([0-9.]+) %/.exec(out);
    resolve(m ? Number(m[1]) : null);
  }));
}

// Resolves for all once n have called it.
function barrier(n) {
  let count = 0;
  let release;
  const go = new Promise((r) => (release = r));
  return () => {
    if (++count === n) release();
    return go;
  };
}

// Serves the recorded pictures to the floor page, once per round, and the
// music at /music: its rate, its length n, n samples of the left, n of the right.
function picturesServer(pictures) {
  const parts = [];
  for (const p of pictures) {
    const head = Buffer.alloc(12);
    head.writeDoubleLE(p.t, 0);
    head.writeUInt16LE(p.width, 8);
    head.writeUInt16LE(p.height, 10);
    parts.push(head, p.rgba);
  }
  const body = Buffer.concat(parts);
  const planar = music.pieces.map((p) => new Float32Array(p.buffer, p.byteOffset, p.length / 4));
  const n = planar.reduce((k, p) => k + p.length / 2, 0);
  const sound = Buffer.alloc(8 + 8 * n);
  sound.writeUInt32LE(music.rate, 0);
  sound.writeUInt32LE(n, 4);
  for (let at = 0, i = 0; i < planar.length; i++) {
    const frames = planar[i].length / 2;
    for (let k = 0; k < frames; k++) {
      sound.writeFloatLE(planar[i][k], 8 + 4 * (at + k));
      sound.writeFloatLE(planar[i][frames + k], 8 + 4 * (n + at + k));
    }
    at += frames;
  }
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Access-Control-Allow-Origin': '*' });
    res.end(req.url === '/music' ? sound : body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() })));
}

// The engines the CPU rounds run in (ENGINES=chromium,firefox): chromium
// as it is, firefox-esr as the page's tests drive it (tests/web/engines.mjs:
// puppeteer-core over WebDriver BiDi, its sound into a PulseAudio null sink
// of its own, which is not counted: every page of a round plays through one).
const engines = (process.env.ENGINES || 'chromium').split(',');
for (const name of engines) {
  if (name !== 'chromium' && name !== 'firefox') {
    console.error(`web_bench: ENGINES: '${name}' is not one the bench drives (chromium, firefox)`);
    process.exit(1);
  }
  if (engineMissing(name)) {
    console.error(`web_bench: ENGINES: ${engineMissing(name)}`);
    process.exit(1);
  }
}
let engineServer = null; // what engines.mjs's pages would be served from; the rounds use python3's

// A browser of the engine, with puppeteer's Browser calls; close() ends it whole.
async function launchEngine(name) {
  if (name === 'chromium') return launchChromium(chromium);
  if (!engineServer) engineServer = await serve(webDir);
  const engine = await openEngine(name, engineServer);
  const tab = await engine.newPage();
  const browser = tab.page.browser();
  // engine.close() closes the browser by its own close, then the rest.
  const close = browser.close.bind(browser);
  browser.close = () => {
    browser.close = close;
    return engine.close();
  };
  return browser;
}

const server = await pythonServer(webDir);
const browser = await launchChromium(chromium);
const cpuOnly = process.env.CPU_ONLY === '1';
try {
  if (!cpuOnly) await loadsAndSizes();
  if (span > 0) await cpuRounds();
} finally {
  await browser.close();
  server.close();
  await engineServer?.close();
}

async function loadsAndSizes() {
  const local = [];
  for (let i = 0; i < 5; i++) local.push((await timeToMenu(browser, server.url)).ms);
  console.log(`menu on the canvas after navigation, python3 -m http.server: local median ${median(local).toFixed(0)} ms of 5 ` +
    `(${local.map((t) => t.toFixed(0)).join(', ')}; goal <= 300)`);
  const link = await linkRounds(browser, Number(process.env.LINK_ROUNDS || 3));
  for (const how of link.length ? ['plain', 'compressed'] : []) {
    const rs = link.map((r) => r[how]);
    const ms = (f) => median(rs.map(f)).toFixed(0);
    console.log(`10 Mbit/s, 40 ms round trip, served ${how}, median of ${rs.length}: the menu ${ms((x) => x.page)} ms ` +
      `(${rs.map((x) => x.page.toFixed(0)).join(', ')}), the floor ${ms((x) => x.floor)} ms ` +
      `(${rs.map((x) => x.floor.toFixed(0)).join(', ')}), the page in times the floor ` +
      `${median(rs.map((x) => x.page / x.floor)).toFixed(2)}x; ${rs[0].files.length} files by the menu` +
      (how === 'compressed' ? ' (goal: the menu <= 1000 ms)' : ''));
  }
  console.log(`program (kobrix.js + kobrix.wasm): ${mb(program.raw)}, gzipped ${mb(program.gz)} (goals <= 3 MB, <= 1 MB); ` +
    `the build's copies: .gz ${programGz === null ? 'none' : mb(programGz)}, .br ${programBr === null ? 'none' : mb(programBr)} ` +
    `(goal: compressed <= 0.60 MB)`);
  console.log(`everything but the data set (with index.html and the page's modules): ${mb(everything.raw)}, gzipped ${mb(everything.gz)}`);
}

async function cpuRounds() {
  const recorder = await launchChromium(chromium);
  let pictures;
  try {
    // Enough for both of the page's spans, from wherever its report is when a round starts.
    pictures = await recordPictures(recorder, 2 * span + 15);
  } finally {
    await recorder.close();
  }
  const shown = await picturesServer(pictures);
  const musicSeconds = music.pieces.reduce((n, p) => n + p.length / 8, 0) / (music.rate || 1);
  console.log(`recorded ${pictures.length} pictures and ${musicSeconds.toFixed(1)} s of music over the first ` +
    `${2 * span + 15} s of the report`);
  for (const engine of engines) {
    const rounds = [];
    for (let round = 1; round <= Number(process.env.ROUNDS || 3); round++) {
      // The page, the floor, the floor with the pictures and the window play
      // at once, each in a browser (or on a display) of its own: this
      // machine's speed changes from one minute to the next, and what runs
      // side by side shares it. (Pages played one after another in one
      // browser also cost it more and more.)
      const browsers = [];
      for (let i = 0; i < 4; i++) browsers.push(await launchEngine(engine));
      let r;
      try {
        const ready = barrier(4);
        const shared = {};
        const [page, floor, drawn, heard, window] = await Promise.all([pageRound(browsers[0], span, ready, shared),
          floorRound(browsers[1], span, ready), picturesRound(browsers[2], span, shown.url, ready, shared),
          picturesRound(browsers[3], span, shown.url, ready, shared, true), windowRound(span)]);
        r = { ...page, ...floor, ...drawn, withMusic: heard.pictures, withMusicStill: heard.picturesStill, fed: heard.fed, window };
      } finally {
        for (const b of browsers) await b.close();
      }
      rounds.push(r);
      console.log(`${engine} round ${round}: canvas ${r.canvas}; ${r.fps.toFixed(2)} frames/s presented; sound through ${r.path}, ` +
        `peak ${r.peak.toFixed(2)}; report ${r.cpu.toFixed(2)} %, floor ${r.floor.toFixed(2)} %, above ` +
        `${(r.cpu - r.floor).toFixed(2)} %; floor with the pictures ${r.pictures.toFixed(2)} %, the page above it ` +
        `${(r.cpu - r.pictures).toFixed(2)} %; the window with its X server ${r.window === null ? 'not measured' :
          r.window.toFixed(2) + ' %'}; still picture (${r.still.seconds.toFixed(0)} s) ${r.still.cpu.toFixed(2)} %, ` +
        `floor ${r.floorStill.cpu.toFixed(2)} %, above ${(r.still.cpu - r.floorStill.cpu).toFixed(2)} %; the floor with ` +
        `the pictures (${r.picturesStill.seconds.toFixed(0)} s) ${r.picturesStill.cpu.toFixed(2)} %, the page above it ` +
        `${(r.still.cpu - r.picturesStill.cpu).toFixed(2)} %; the floor with the pictures and the music (${r.fed.toFixed(0)} s of it) ${r.withMusic.toFixed(2)} %, ` +
        `the page above it ${(r.cpu - r.withMusic).toFixed(2)} %, still ${r.withMusicStill.cpu.toFixed(2)} %, the page above it ` +
        `${(r.still.cpu - r.withMusicStill.cpu).toFixed(2)} %`);
    }
    const med = (f) => median(rounds.map(f)).toFixed(2);
    console.log(`${engine}: CPU of the whole browser over ${span} s of the report, median of ${rounds.length}: ${med((r) => r.cpu)} % of ` +
      `one core; the floor (a page waking 70 times a second with a tone): ${med((r) => r.floor)} %; the page above the ` +
      `floor: ${med((r) => r.cpu - r.floor)} % (goal <= 2x the window's with its X server)`);
    if (rounds.every((r) => r.window !== null)) {
      console.log(`${engine}: the window with its X server, at the same time: ${med((r) => r.window)} %; the page above the floor ` +
        `in times the window's, median of the rounds: ${med((r) => (r.cpu - r.floor) / r.window)}x (goal <= 2)`);
    }
    console.log(`${engine}: the floor with the show's pictures put on a canvas at their times: ${med((r) => r.pictures)} %, ` +
      `${med((r) => r.pictures - r.floor)} % above the floor; the page above it: ${med((r) => r.cpu - r.pictures)} % ` +
      `(rounds ${rounds.map((r) => (r.cpu - r.pictures).toFixed(2)).join(', ')}; goal <= 0.5)`);
    console.log(`${engine}: a still picture (captions), median of ${rounds.length}: ${med((r) => r.still.cpu)} %; the floor polled ` +
      `alike: ${med((r) => r.floorStill.cpu)} %; above the floor: ${med((r) => r.still.cpu - r.floorStill.cpu)} % (goal <= 1); ` +
      `the floor with the pictures, polled alike: ${med((r) => r.picturesStill.cpu)} %; the page above it: ` +
      `${med((r) => r.still.cpu - r.picturesStill.cpu)} % (rounds ${rounds.map((r) => (r.still.cpu - r.picturesStill.cpu)
        .toFixed(2)).join(', ')}; goal <= 0.5)`);
    console.log(`${engine}: the floor with the pictures and the page's music fed to a worklet as the page feeds it ` +
      `(recorded at ${music.rate} Hz): ${med((r) => r.withMusic)} %; the page above it: ${med((r) => r.cpu - r.withMusic)} % ` +
      `(rounds ${rounds.map((r) => (r.cpu - r.withMusic).toFixed(2)).join(', ')}); over a still picture ` +
      `${med((r) => r.withMusicStill.cpu)} %, the page above it: ${med((r) => r.still.cpu - r.withMusicStill.cpu)} % ` +
      `(rounds ${rounds.map((r) => (r.still.cpu - r.withMusicStill.cpu).toFixed(2)).join(', ')})`);
  }
  shown.close();
}
