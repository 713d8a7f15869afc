// The page in Debian's chromium, as a visitor gets it: the menu on the
// canvas answers keys, the report follows with its music, a frame on the
// virtual clock has the native program's pixels, missing data says so.
// Usage: node page_test.mjs WEB_DIR NATIVE_KOBRIX DATA_DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { findChromium, launchChromium, nativeFrame, serve, skip, waitInPage } from './web_testing.mjs';

const [webDir, kobrix, data] = process.argv.slice(2);
if (!fs.existsSync(`${webDir}/kobrix.wasm`)) skip(`no web build in ${webDir} (scripts/web makes it)`);
const chromium = findChromium();
if (!chromium) skip('no chromium');

// The canvas at the picture's own size: the page draws whole multiples of it.
function canvasPicture(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const p = window.kobrixPage;
    const w = [720, 320, 640][p.mode];
    const h = [400, 200, 480][p.mode];
    const kx = c.width / w;
    const ky = c.height / h;
    const all = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const rgb = new Uint8Array(w * h * 3);
    let uniform = true;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const at = 4 * ((y * ky) * c.width + x * kx);
        // Every pixel of the block is the same: sharp, no blending.
        const last = 4 * ((y * ky + ky - 1) * c.width + x * kx + kx - 1);
        for (let k = 0; k < 3; k++) {
          rgb[3 * (y * w + x) + k] = all[at + k];
          if (all[last + k] !== all[at + k]) uniform = false;
        }
      }
    }
    let sum = 0;
    for (const v of rgb) sum = (sum * 31 + v) >>> 0;
    return { width: w, height: h, kx, ky, uniform, rgb: Array.from(rgb), hash: sum, lit: rgb.some((v) => v > 0) };
  });
}

// The demo set with a report script of its own, and with one the show
// refuses, served beside it.
function setWithScript(script) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kobrix-own-report-'));
  for (const f of fs.readdirSync(data).filter((f) => /^KOBRIX0[1-9]\.RVX$/.test(f))) {
    fs.copyFileSync(path.join(data, f), path.join(dir, f));
  }
  fs.writeFileSync(path.join(dir, 'REPORT.TXT'), script);
  return dir;
}
const ownData = setWithScript(
  '[photo 77; box 6 at 50, 120] ours\nOUR OWN REPORT\n\n[animation 2; photo 0; box 43 at 60, 60]\nTWO SCENES\n');
const refusedData = setWithScript('[photo 1; box 6 at 50, 120]\nA_B\n');

// The virtual clock's runs read the same data set as the native program they are compared with.
const server = await serve(webDir, { testdata: data, ownreport: ownData, refusedreport: refusedData });
const browser = await launchChromium(chromium);
const failures = [];
async function check(name, fn) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    await fn(page);
    assert.deepEqual(errors, [], 'errors in the page');
    console.log('ok   ' + name);
  } catch (e) {
    failures.push(name);
    console.log('FAIL ' + name + ': ' + (e.stack || e));
  } finally {
    await page.close();
  }
}

try {
  await check('the menu answers keys, the report follows with its music', async (page) => {
    await page.goto(server.url);
    await waitInPage(page, () => window.kobrixPage.state === 'running' && window.kobrixPage.firstPictureMs > 0);
    let shown = await canvasPicture(page);
    assert.equal(shown.width, 720, 'the menu is on the text screen');
    assert.ok(shown.lit && shown.uniform);
    // Speed class, video path, mood: the second answer picks 320x200 for the report.
    for (const key of ['2', '2']) await page.keyboard.press(key);
    assert.equal(await page.evaluate(() => window.kobrixPage.mode), 0, 'the menu waits for its last answer');
    await page.keyboard.press('1');
    await waitInPage(page, () => window.kobrixPage.mode >= 1);
    assert.equal(await page.evaluate(() => window.kobrixPage.mode), 1, 'the report in 320x200');
    // The report's pictures come up from black.
    for (let i = 0; i < 200 && !(shown = await canvasPicture(page)).lit; i++) {
      await new Promise((r) => setTimeout(r, 25));
    }
    assert.ok(shown.lit && shown.uniform, 'the report on the canvas, sharp');
    await waitInPage(page, () => window.kobrixPage.audioPeak > 0.01, undefined, 15000);

    // Pause holds the show's clock; any other key goes on and is not the show's.
    await page.keyboard.press('Pause');
    const held = await page.evaluate(() => window.kobrixPage.paused && window.kobrixPage.frame);
    assert.ok(held > 0, 'paused');
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => window.kobrixPage.frame), held, 'no frames while paused');
    await page.keyboard.press('x');
    await waitInPage(page, (f) => !window.kobrixPage.paused && window.kobrixPage.frame > f + 5, held);
  });

  const cases = [
    { what: 'the menu', keys: '2@1,2@2,1@3', frame: 100 },
    { what: 'a report scene', keys: '2@1,2@2,1@3', frame: 1500 },
    { what: 'the 640x480 opening', keys: '2@1,1@2,1@3', frame: 300 },
    { what: 'a scene of a REPORT.TXT', keys: '2@1,2@2,1@3', frame: 1000, set: 'ownreport/', dir: ownData },
  ];
  for (const c of cases) {
    await check(`frame ${c.frame} on the virtual clock (${c.what}) has the native pixels`, async (page) => {
      const want = nativeFrame(kobrix, c.dir ?? data, c.keys, c.frame);
      assert.ok(want.rgb.some((v) => v > 0), 'the native frame shows something');
      if (c.dir) assert.notDeepEqual(want.rgb, nativeFrame(kobrix, data, c.keys, c.frame).rgb, 'the script shows');
      await page.goto(`${server.url}?data=${c.set ?? 'testdata/'}&clock=virtual&keys=${encodeURIComponent(c.keys)}` +
        `&frame=${c.frame}`);
      await waitInPage(page, () => window.kobrixPage.state === 'ended');
      const state = await page.evaluate(() => window.kobrixPage.drawnFrame);
      assert.equal(state, c.frame);
      const got = await canvasPicture(page);
      assert.equal(`${got.width}x${got.height}`, `${want.width}x${want.height}`);
      assert.ok(got.uniform, 'whole multiples of each pixel');
      let differing = 0;
      for (let i = 0; i < want.rgb.length; i++) if (got.rgb[i] !== want.rgb[i]) differing++;
      assert.equal(differing, 0, 'components that differ from the native dump');
    });
  }

  await check('a REPORT.TXT the show refuses: its line and reason on the page', async (page) => {
    await page.goto(`${server.url}?data=refusedreport/&clock=virtual&keys=2,2,1`);
    await waitInPage(page, () => window.kobrixPage.state === 'ended');
    assert.equal(await page.evaluate(() => window.kobrixPage.code), 2);
    assert.match(await page.evaluate(() => window.kobrixPage.error), /REPORT\.TXT:2: no glyph for '_'/);
  });

  await check('missing data files: a message, not a blank page', async (page) => {
    await page.goto(`${server.url}?data=nowhere/`);
    const text = await waitInPage(page, () => window.kobrixPage.state === 'error' && window.kobrixPage.error);
    assert.match(text, /lacks KOBRIX01\.RVX.*KOBRIX09\.RVX/);
    assert.ok(await page.evaluate(() => document.getElementById('message').offsetHeight > 0));
  });

  // The visitor's own files through the file picker: read in the page, the
  // show started again on them; what is wrong with them is said.
  const own = fs.mkdtempSync(path.join(os.tmpdir(), 'kobrix-own-set-'));
  try {
    const names = [1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => `KOBRIX0${n}.RVX`);
    for (const n of names) fs.copyFileSync(path.join(data, n), path.join(own, n.toLowerCase()));
    // The 640x480 pictures end early: the show's run-time error at the music's start.
    fs.truncateSync(path.join(own, 'kobrix03.rvx'), 1000);
    const picked = [
      { what: 'a file missing', files: names.filter((n) => n !== 'KOBRIX05.RVX'), expect: /lack KOBRIX05\.RVX/ },
      { what: 'a damaged file', files: names, keys: ['2', '1', '1'], code: 100,
        expect: /KOBRIX03\.RVX: file ends early/ },
    ];
    for (const c of picked) {
      await check(`own files with ${c.what}: the page says so`, async (page) => {
        await page.goto(server.url);
        await waitInPage(page, () => window.kobrixPage.state === 'running' && window.kobrixPage.firstPictureMs > 0);
        const first = await page.evaluate(() => window.kobrixPage.startedMs);
        const input = await page.$('#files');
        await input.uploadFile(...c.files.map((n) => path.join(own, n.toLowerCase())));
        if (c.keys) {
          // The run on the demo set ends and one on these files begins.
          await waitInPage(page, (t) => window.kobrixPage.state === 'running' && window.kobrixPage.startedMs > t, first);
          for (const key of c.keys) await page.keyboard.press(key);
          await waitInPage(page, () => window.kobrixPage.state === 'ended', undefined, 30000);
          assert.equal(await page.evaluate(() => window.kobrixPage.code), c.code);
        }
        const text = await waitInPage(page, () => window.kobrixPage.error);
        assert.match(text, c.expect);
        if (c.keys) {
          // Over, the show starts again with a key.
          const ended = await page.evaluate(() => window.kobrixPage.startedMs);
          await page.keyboard.press('x');
          await waitInPage(page, (t) => window.kobrixPage.state === 'running' && window.kobrixPage.startedMs > t &&
            window.kobrixPage.frame > 10, ended);
        }
      });
    }
  } finally {
    fs.rmSync(own, { recursive: true, force: true });
  }

  await check('a data set from another site is refused', async (page) => {
    await page.goto(`${server.url}?data=http://example.invalid/set/`);
    const text = await waitInPage(page, () => window.kobrixPage.state === 'error' && window.kobrixPage.error);
    assert.match(text, /on this site/);
  });
} finally {
  await browser.close();
  await server.close();
  for (const dir of [ownData, refusedData]) fs.rmSync(dir, { recursive: true, force: true });
}
if (failures.length) {
  console.log(`${failures.length} failed`);
  process.exit(1);
}
