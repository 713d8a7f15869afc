// The page in headless chromium from a local server: time from loading the
// page to the menu on the canvas, the size of what a visitor downloads, and
// the CPU of the whole browser while the report plays (to compare with
// bench/window_bench.sh on the same machine), and the browser's floor for
// such a page: one that only wakes on the show's schedule and plays a tone.
//
//   node bench/web_bench.mjs [WEB_DIR]      (after scripts/web and npm ci in tests/web)
//   SECONDS_OF_REPORT=60 (default) sets how long the report is measured.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { findChromium, launchChromium, serve, waitInPage } from '../tests/web/web_testing.mjs';

const webDir = process.argv[2] || new URL('../build/web', import.meta.url).pathname;
const span = Number(process.env.SECONDS_OF_REPORT || 60);
const chromium = findChromium();
if (!chromium || !fs.existsSync(path.join(webDir, 'kobrix.wasm'))) {
  console.error('web_bench: needs chromium and scripts/web\'s build in ' + webDir);
  process.exit(1);
}

// What the page loads besides the data set.
let raw = 0;
let gzipped = 0;
for (const f of ['index.html', 'page.js', 'kobrix.js', 'kobrix.wasm']) {
  const bytes = fs.readFileSync(path.join(webDir, f));
  raw += bytes.length;
  gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
}
const program = ['kobrix.js', 'kobrix.wasm'].reduce((n, f) => n + fs.statSync(path.join(webDir, f)).size, 0);
const programGz = ['kobrix.js', 'kobrix.wasm']
  .reduce((n, f) => n + zlib.gzipSync(fs.readFileSync(path.join(webDir, f)), { level: 9 }).length, 0);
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

const server = await serve(webDir);
const browser = await launchChromium(chromium);
try {
  // Median of five loads, each in a fresh tab.
  const loads = [];
  for (let i = 0; i < 5; i++) {
    const page = await browser.newPage();
    await page.goto(server.url + '?bench=' + i);
    await waitInPage(page, () => window.kobrixPage.firstPictureMs > 0);
    loads.push(await page.evaluate(() => window.kobrixPage.firstPictureMs));
    await page.close();
  }
  loads.sort((a, b) => a - b);

  // The report as the window's benchmark plays it: normal machine, standard VGA, the first mood.
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  await page.goto(server.url);
  await waitInPage(page, () => window.kobrixPage.firstPictureMs > 0);
  for (const key of ['2', '2', '1']) await page.keyboard.press(key);
  await waitInPage(page, () => window.kobrixPage.mode === 1);
  const pid = browser.process().pid;
  const hz = 100;
  const before = treeTicks(pid);
  const frameBefore = await page.evaluate(() => window.kobrixPage.frame);
  await new Promise((r) => setTimeout(r, span * 1000));
  const after = treeTicks(pid);
  const frameAfter = await page.evaluate(() => window.kobrixPage.frame);
  const peak = await page.evaluate(() => window.kobrixPage.audioPeak);
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return `${c.clientWidth}x${c.clientHeight} (drawn ${c.width}x${c.height})`;
  });
  const cpu = (100 * (after - before)) / hz / span;
  await page.close();

  // The browser's own share: a page that only wakes on the show's schedule and plays a tone.
  const floorPage = await browser.newPage();
  await floorPage.setViewport({ width: 1280, height: 1000 });
  await floorPage.setContent(`<!doctype html><body><script>
    const period = 1000 / 70.086;
    let next = performance.now();
    (function tick() { next += period; setTimeout(tick, Math.max(0, next - performance.now())); })();
    document.addEventListener('keydown', () => {
      if (window.audio) return;
      const audio = (window.audio = new AudioContext());
      const node = audio.createScriptProcessor(2048, 0, 2);
      let phase = 0;
      node.onaudioprocess = (e) => {
        const left = e.outputBuffer.getChannelData(0), right = e.outputBuffer.getChannelData(1);
        for (let i = 0; i < left.length; i++) left[i] = right[i] = 0.3 * Math.sin((phase += 0.05));
      };
      node.connect(audio.destination);
    });
  </script></body>`);
  await floorPage.keyboard.press('a');
  await new Promise((r) => setTimeout(r, 3000));
  const floorBefore = treeTicks(pid);
  await new Promise((r) => setTimeout(r, span * 1000));
  const floor = (100 * (treeTicks(pid) - floorBefore)) / hz / span;

  console.log(`page load to menu on the canvas: median ${loads[2].toFixed(0)} ms of 5 (${loads.map((t) => t.toFixed(0)).join(', ')}; goal <= 1000)`);
  console.log(`program (kobrix.js + kobrix.wasm): ${mb(program)}, gzipped ${mb(programGz)} (goals <= 3 MB, <= 1 MB)`);
  console.log(`everything but the data set (with index.html, page.js): ${mb(raw)}, gzipped ${mb(gzipped)}`);
  console.log(`canvas ${canvas}; ${((frameAfter - frameBefore) / span).toFixed(2)} frames/s presented; audio peak ${peak.toFixed(2)}`);
  console.log(`CPU of the whole browser over ${span} s of the report: ${cpu.toFixed(2)} % of one core (goal <= 2x the window's)`);
  console.log(`the same browser with a page that only wakes 70 times a second and plays a tone: ${floor.toFixed(2)} %`);
} finally {
  await browser.close();
  await server.close();
}
