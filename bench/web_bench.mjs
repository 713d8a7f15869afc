// The page in headless chromium, served by python3 -m http.server as a
// visitor's site might (uncompressed): the time from navigation to the menu
// on the canvas, locally and over a link of 10 Mbit/s with 40 ms round trips;
// the size of what a visitor downloads; and the CPU of the whole browser
// while the report plays and while a caption stands still, each against the
// browser's floor measured in the same run: a page that only wakes on the
// show's schedule and plays a tone through the same kind of audio node.
//
//   node bench/web_bench.mjs [WEB_DIR]      (after scripts/web and npm ci in tests/web)
//   SECONDS_OF_REPORT=30 (default) sets how long the report and the floor are measured; 0 measures the loads only.
//   ROUNDS=3 (default): the page and the floor take turns this many times, and the medians are
//   the figures (the browser's CPU varies a good deal from one minute to the next).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { findChromium, launchChromium, waitInPage } from '../tests/web/web_testing.mjs';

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
const everything = sizes(['index.html', 'page.js', 'kobrix.js', 'kobrix.wasm']);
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

// Navigation to the menu on the canvas, in a fresh tab without a cache.
async function timeToMenu(browser, url, network) {
  const page = await browser.newPage();
  await page.setCacheEnabled(false);
  if (network) await page.emulateNetworkConditions(network);
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  await waitInPage(page, () => window.kobrixPage.firstPictureMs > 0, undefined, 60000);
  const ms = await page.evaluate(() => window.kobrixPage.firstPictureMs);
  await page.close();
  return ms;
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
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

// The report as the window's benchmark plays it (normal machine, standard
// VGA, the first mood): the browser's CPU over its first span seconds, then
// over the still stretches of the next span seconds.
async function pageRound(browser, span) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  await page.goto(server.url);
  await waitInPage(page, () => window.kobrixPage.firstPictureMs > 0);
  for (const key of ['2', '2', '1']) await page.keyboard.press(key);
  await waitInPage(page, () => window.kobrixPage.mode === 1 && window.kobrixPage.dataMs > 0, undefined, 60000);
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
// plays a tone through an AudioWorklet, as the page plays its music.
async function floorRound(browser, span) {
  const pid = browser.process().pid;
  const floorPage = await browser.newPage();
  await floorPage.setViewport({ width: 1280, height: 1000 });
  await floorPage.goto(server.url + 'data/');
  await floorPage.setContent(`<!doctype html><body><script>
    window.kobrixPage = { drawnFrame: 0 };
    const period = 1000 / 70.086;
    let next = performance.now();
    (function tick() { next += period; setTimeout(tick, Math.max(0, next - performance.now())); })();
    const tone = 'registerProcessor("tone", class extends AudioWorkletProcessor { process(i, o) {' +
      ' const l = o[0][0], r = o[0][1]; for (let k = 0; k < l.length; k++) l[k] = r[k] = 0.3 * Math.sin((this.p = (this.p || 0) + 0.05));' +
      ' return true; } });';
    document.addEventListener('keydown', async () => {
      if (window.audio) return;
      const audio = (window.audio = new AudioContext());
      await audio.audioWorklet.addModule(URL.createObjectURL(new Blob([tone], { type: 'text/javascript' })));
      new AudioWorkletNode(audio, 'tone', { numberOfInputs: 0, outputChannelCount: [2] }).connect(audio.destination);
    });
  </script></body>`);
  await floorPage.keyboard.press('a');
  await sleep(3000);
  const floorBefore = treeTicks(pid);
  await sleep(span * 1000);
  const floor = (100 * (treeTicks(pid) - floorBefore)) / hz / span;
  // The same polling as the still stretches, on a page that never draws.
  const floorStill = await stillStretches(floorPage, pid, span / 2, 0);
  await floorPage.close();
  return { floor, floorStill };
}

const server = await pythonServer(webDir);
const browser = await launchChromium(chromium);
try {
  const local = [];
  for (let i = 0; i < 5; i++) local.push(await timeToMenu(browser, server.url));
  const link = { download: 10e6 / 8, upload: 10e6 / 8, latency: 40 };
  const slow = [];
  for (let i = 0; i < 3; i++) slow.push(await timeToMenu(browser, server.url, link));

  console.log(`menu on the canvas after navigation, python3 -m http.server: local median ${median(local).toFixed(0)} ms of 5 ` +
    `(${local.map((t) => t.toFixed(0)).join(', ')}; goal <= 300); 10 Mbit/s, 40 ms round trip: median ` +
    `${median(slow).toFixed(0)} ms of 3 (${slow.map((t) => t.toFixed(0)).join(', ')}; goal <= 3000)`);
  console.log(`program (kobrix.js + kobrix.wasm): ${mb(program.raw)}, gzipped ${mb(program.gz)} (goals <= 3 MB, <= 1 MB)`);
  console.log(`everything but the data set (with index.html, page.js): ${mb(everything.raw)}, gzipped ${mb(everything.gz)}`);
  if (span > 0) {
    const rounds = [];
    for (let round = 1; round <= Number(process.env.ROUNDS || 3); round++) {
      // Each round in a browser of its own: pages played one after another
      // in one browser cost it more and more.
      const fresh = await launchChromium(chromium);
      let r;
      try {
        r = { ...(await pageRound(fresh, span)), ...(await floorRound(fresh, span)) };
      } finally {
        await fresh.close();
      }
      rounds.push(r);
      console.log(`round ${round}: canvas ${r.canvas}; ${r.fps.toFixed(2)} frames/s presented; sound through ${r.path}, ` +
        `peak ${r.peak.toFixed(2)}; report ${r.cpu.toFixed(2)} %, floor ${r.floor.toFixed(2)} %, above ` +
        `${(r.cpu - r.floor).toFixed(2)} %; still picture (${r.still.seconds.toFixed(0)} s) ${r.still.cpu.toFixed(2)} %, ` +
        `floor ${r.floorStill.cpu.toFixed(2)} %, above ${(r.still.cpu - r.floorStill.cpu).toFixed(2)} %`);
    }
    const med = (f) => median(rounds.map(f)).toFixed(2);
    console.log(`CPU of the whole browser over ${span} s of the report, median of ${rounds.length}: ${med((r) => r.cpu)} % of ` +
      `one core; the floor (a page waking 70 times a second with a tone): ${med((r) => r.floor)} %; the page above the ` +
      `floor: ${med((r) => r.cpu - r.floor)} % (goal <= 2x the window's with its X server)`);
    console.log(`a still picture (captions), median of ${rounds.length}: ${med((r) => r.still.cpu)} %; the floor polled ` +
      `alike: ${med((r) => r.floorStill.cpu)} %; above the floor: ${med((r) => r.still.cpu - r.floorStill.cpu)} % (goal <= 1)`);
  }
} finally {
  await browser.close();
  server.close();
}
