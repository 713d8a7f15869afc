// The page in a browser engine (chromium, firefox or webkit), as a visitor
// gets it: the menu on the canvas answers keys, the report follows with its
// music, a frame on the virtual clock has the native program's pixels,
// missing data says so. One body for the three engines (engines.mjs drives each).
// Usage: node page_test.mjs ENGINE WEB_DIR NATIVE_KOBRIX DATA_DIR
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { checker, engineMissing, openEngine } from './engines.mjs';
import { nativeFrame, readPng, serve, skip } from './web_testing.mjs';

const [engineName, webDir, kobrix, data] = process.argv.slice(2);
if (!fs.existsSync(`${webDir}/kobrix.wasm`)) skip(`no web build in ${webDir} (scripts/web makes it)`);
if (engineMissing(engineName)) skip(engineMissing(engineName));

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

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page with the report of the 320x200 path playing its music.
async function startReport(page, url = server.url) {
  await page.goto(url);
  await page.waitFor(() => window.kobrixPage.state === 'running' && window.kobrixPage.firstPictureMs > 0);
  for (const key of ['2', '2', '1']) await page.press(key);
  await page.waitFor(() => window.kobrixPage.mode === 1);
  if (!engine.lacks.sound) await page.waitFor(() => window.kobrixPage.audioPeak > 0.01, undefined, 15000);
}

// A hash of what the canvas shows.
const canvasHash = (page) => page.evaluate(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let sum = 0;
  for (let i = 0; i < d.length; i += 97) sum = (sum * 31 + d[i]) >>> 0;
  return sum;
});

// Whether the show's frames move on over 300 ms (about 21 of them). One
// frame may still come after a pause: the one the show was on its way to.
async function framesMove(page) {
  const before = await page.evaluate(() => window.kobrixPage.frame);
  await sleep(300);
  return (await page.evaluate(() => window.kobrixPage.frame)) - before > 1;
}

// Data files that cannot be read whole: one the server says is 4.6 GB, one
// whose download breaks off.
const routes = {
  '/huge/KOBRIX02.RVX': (req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': '4600000000' });
    if (req.method === 'HEAD') res.end();
    else res.write(Buffer.alloc(65536));
  },
  '/broken/KOBRIX02.RVX': (req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': '6500000' });
    if (req.method === 'HEAD') res.end();
    else res.write(Buffer.alloc(100000), () => setTimeout(() => res.destroy(), 50));
  },
};
// A host that answers every file with its own web page; one whose download
// of KOBRIX02.RVX ends early without naming a length (HEAD named it); one
// that sends its set to another site, which lets any page fetch it.
routes['/webpage/KOBRIX03.RVX'] = (req, res) => {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
  res.end('<!doctype html><title>Not here</title><p>This page does not exist.');
};
routes['/webpage/REPORT.TXT'] = routes['/webpage/KOBRIX03.RVX'];
routes['/cutshort/KOBRIX02.RVX'] = (req, res) => {
  if (req.method === 'HEAD') {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': '6500000' });
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
  res.end(Buffer.alloc(100000));
};
const elsewhere = await serve(data, {}, Object.fromEntries([1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => [`/KOBRIX0${n}.RVX`,
  (req, res) => {
    const bytes = fs.readFileSync(path.join(data, `KOBRIX0${n}.RVX`));
    res.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Length': bytes.length });
    res.end(req.method === 'HEAD' ? undefined : bytes);
  }])));
for (const n of [1, 2, 3, 4, 5, 6, 7, 8, 9]) {
  routes[`/moved/KOBRIX0${n}.RVX`] = (req, res) => {
    res.writeHead(302, { Location: `${elsewhere.url}KOBRIX0${n}.RVX` });
    res.end();
  };
}
// The program from a server that does not say application/wasm.
routes['/octet/kobrix.wasm'] = (req, res) => {
  res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
  res.end(fs.readFileSync(path.join(webDir, 'kobrix.wasm')));
};
for (const set of ['huge', 'broken', 'webpage', 'cutshort']) {
  for (const n of [1, 2, 3, 4, 5, 6, 7, 8, 9]) {
    routes[`/${set}/KOBRIX0${n}.RVX`] ??= (req, res) => res.end(fs.readFileSync(path.join(data, `KOBRIX0${n}.RVX`)));
  }
}

// The virtual clock's runs read the same data set as the native program they are compared with.
const mounts = { testdata: data, ownreport: ownData, refusedreport: refusedData, octet: webDir };
const server = await serve(webDir, mounts, routes);
const engine = await openEngine(engineName, server);
const check = checker(engine);
check.onFailure = async (page) => console.log('     said: ' +
  await page.evaluate(() => document.getElementById('message').textContent));

try {
  await check('the menu answers keys, the report follows with its music', async (page) => {
    await page.goto(server.url);
    await page.waitFor(() => window.kobrixPage.state === 'running' && window.kobrixPage.firstPictureMs > 0);
    let shown = await canvasPicture(page);
    assert.equal(shown.width, 720, 'the menu is on the text screen');
    assert.ok(shown.lit && shown.uniform);
    // Speed class, video path, mood: the second answer picks 320x200 for the report.
    for (const key of ['2', '2']) await page.press(key);
    assert.equal(await page.evaluate(() => window.kobrixPage.mode), 0, 'the menu waits for its last answer');
    await page.press('1');
    await page.waitFor(() => window.kobrixPage.mode >= 1);
    assert.equal(await page.evaluate(() => window.kobrixPage.mode), 1, 'the report in 320x200');
    // The report's pictures come up from black.
    for (let i = 0; i < 200 && !(shown = await canvasPicture(page)).lit; i++) {
      await new Promise((r) => setTimeout(r, 25));
    }
    assert.ok(shown.lit && shown.uniform, 'the report on the canvas, sharp');
    if (engine.lacks.sound) {
      // Without a sound output the page says so and plays on.
      await page.waitFor(() => /sound output does not start/.test(document.getElementById('message').textContent));
      assert.ok(await framesMove(page), 'the show plays on without its music');
      console.log(`     ${engine.name}: no music checked (${engine.lacks.sound}); the page said so`);
      return;
    }
    await page.waitFor(() => window.kobrixPage.audioPeak > 0.01, undefined, 15000);
    assert.equal(await page.evaluate(() => window.kobrixPage.audioPath), 'worklet', 'the sound through an AudioWorklet');

    // Pause holds the show's clock; any other key goes on and is not the show's.
    await page.press('Pause');
    const held = await page.evaluate(() => window.kobrixPage.paused && window.kobrixPage.frame);
    assert.ok(held > 0, 'paused');
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => window.kobrixPage.frame), held, 'no frames while paused');
    await page.press('x');
    await page.waitFor((f) => !window.kobrixPage.paused && window.kobrixPage.frame > f + 5, held);
  });


  await check('the window keys act on the page, the browser keeps its own', async (page) => {
    {
      // What the page did with each key, seen after its own handler.
      page.addInitScript(() => {
        window.prevented = {};
        window.addEventListener('keydown', (e) => {
          if (!['Control', 'Alt'].includes(e.key)) window.prevented[e.key + (e.ctrlKey ? '+ctrl' : '')] = e.defaultPrevented;
        });
      });
      await startReport(page);
      const press = (key, modifier) => page.press(key, { ctrl: modifier === 'Control', alt: modifier === 'Alt' });

      // Ctrl+M: the output's peak stays at nothing, and comes back with the next Ctrl+M.
      await press('m', 'Control');
      await sleep(400);
      await page.evaluate(() => (window.kobrixPage.audioPeak = 0));
      await sleep(1000);
      assert.equal(await page.evaluate(() => window.kobrixPage.audioPeak), 0, 'muted');
      await press('m', 'Control');
      await page.waitFor(() => window.kobrixPage.audioPeak > 0.01);

      // Ctrl+Down twice, Ctrl+Up once: 90 % on the output.
      await press('ArrowDown', 'Control');
      await press('ArrowDown', 'Control');
      await press('ArrowUp', 'Control');
      assert.equal(await page.evaluate(() => Math.round(window.kobrixPage.gain.gain.value * 100)), 90);

      // Alt+Enter: fullscreen.
      await press('Enter', 'Alt');
      await page.waitFor(() => document.fullscreenElement !== null);

      // Ctrl+P pauses; F5, F11 and F12 stay the browser's, the jumps are the page's.
      await press('p', 'Control');
      assert.ok(await page.evaluate(() => window.kobrixPage.paused), 'Ctrl+P pauses');
      assert.equal(await framesMove(page), false);
      for (const key of ['F11', 'F12']) await press(key);
      // Each jump lands (its picture drawn) before the next key: the
      // screenshot below is then of the picture the second one landed on.
      const before = await page.evaluate(() => window.kobrixPage.drawnFrame);
      await press('ArrowLeft', 'Control');
      await page.waitFor((f) => window.kobrixPage.drawnFrame < f, before);
      const first = await page.evaluate(() => window.kobrixPage.drawnFrame);
      await press('ArrowRight', 'Control');
      await page.waitFor((f) => window.kobrixPage.drawnFrame > f, first);
      await page.evaluate(() => {
        // F5 itself would reload the page: here only whether the page lets it.
        const e = new KeyboardEvent('keydown', { key: 'F5', bubbles: true, cancelable: true });
        document.body.dispatchEvent(e);
      });
      assert.deepEqual(await page.evaluate(() => window.prevented), {
        'm+ctrl': true, 'ArrowDown+ctrl': true, 'ArrowUp+ctrl': true, Enter: true, 'p+ctrl': true,
        F11: false, F12: false, 'ArrowLeft+ctrl': true, 'ArrowRight+ctrl': true, F5: false, 2: true, 1: true,
      });

      // Ctrl+F5: the picture as a PNG download (last: in firefox the download takes the focus from the page).
      await press('F5', 'Control');
      assert.equal(await page.evaluate(() => window.prevented['F5+ctrl']), true, 'Ctrl+F5 is the page\'s');
      if (engine.lacks.downloads) {
        console.log(`     ${engine.name}: the screenshot's download not checked (${engine.lacks.downloads})`);
      } else {
        const png = path.join(engine.downloads, 'kobrix-0000.png');
        for (let i = 0; i < 200 && !fs.existsSync(png); i++) await sleep(50);
        const shot = readPng(png);
        assert.equal(`${shot.width}x${shot.height}`, '320x200');
      }

      // Ctrl+Q ends the run.
      await press('q', 'Control');
      await page.waitFor(() => window.kobrixPage.state === 'ended');
      assert.match(await page.evaluate(() => window.kobrixPage.error || document.getElementById('message').textContent),
        /quit/);
    }
  }, { needs: ['sound'] });

  await check('without AudioWorklet the music plays through a ScriptProcessor', async (page) => {
    page.addInitScript(() => delete window.AudioWorkletNode);
    await startReport(page);
    assert.equal(await page.evaluate(() => window.kobrixPage.audioPath), 'script');
  }, { needs: ['sound'] });

  await check('a hidden page rests: no frames, the sound suspended, both back when shown', async (page) => {
    await startReport(page);
    assert.equal(await page.evaluate(() => window.kobrixPage.audio.state), 'running');
    try {
      for (const pausedFirst of [false, true]) {
        if (pausedFirst) await page.press('Pause');
        await page.hide();
        await page.waitFor(() => document.hidden && window.kobrixPage.audio.state === 'suspended');
        assert.equal(await framesMove(page), false, 'frames while hidden');
        await page.show();
        await page.waitFor(() => !document.hidden);
        if (pausedFirst) {
          // The visitor's pause outlasts the hiding.
          assert.equal(await framesMove(page), false, 'paused by the visitor');
          assert.equal(await page.evaluate(() => window.kobrixPage.audio.state), 'suspended');
          await page.press('x');
        }
        await page.waitFor(() => window.kobrixPage.audio.state === 'running');
        assert.ok(await framesMove(page), 'frames once shown');
      }
    } finally {
      await page.show();
    }
  }, { needs: ['sound'] });

  await check('by keyboard: Tab reaches the controls, Enter presses them, Esc gives the show its keys back', async (page) => {
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(server.url);
    await page.waitFor(() => window.kobrixPage.state === 'running' && window.kobrixPage.firstPictureMs > 0);
    // The picture has the keys from the start, and says what is on it.
    const named = await page.evaluate(() => {
      const c = document.getElementById('screen');
      const m = document.getElementById('message');
      return { focused: document.activeElement === c, role: c.getAttribute('role'), name: c.getAttribute('aria-label'),
        status: m.getAttribute('role'), live: m.getAttribute('aria-live') };
    });
    assert.deepEqual(named, { focused: true, role: 'application', name: 'Setup menu', status: 'status', live: 'polite' });
    const menu = await canvasHash(page);

    // Tab walks the controls, each with a name and its focus seen, up to Mute.
    const walked = [];
    for (let i = 0; i < 20 && walked.at(-1)?.id !== 'mute'; i++) {
      await page.press('Tab');
      walked.push(await page.evaluate(() => {
        const e = document.activeElement;
        return { id: e.id, name: (e.getAttribute('aria-label') || e.textContent).trim(), visible: e.matches(':focus-visible'),
          outline: getComputedStyle(e).outlineStyle };
      }));
    }
    assert.equal(walked.at(-1)?.id, 'mute', 'Tab reaches Mute: ' + walked.map((w) => w.id).join(', '));
    assert.ok(walked.some((w) => w.id === 'pause'), 'Tab passes Pause');
    for (const w of walked) {
      assert.ok(w.name, `${w.id} has a name`);
      assert.ok(w.visible && w.outline !== 'none', `${w.id} shows its focus`);
    }
    // Enter presses it, and neither Enter nor a digit goes to the show.
    await page.press('Enter');
    assert.equal(await page.evaluate(() => document.getElementById('mute').getAttribute('aria-pressed')), 'true');
    await page.press('2');
    await sleep(300);
    assert.equal(await canvasHash(page), menu, 'the menu took no key');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'mute');
    // Shift+Tab back to Pause, Space presses it; Esc gives the show its keys back, and a key goes on.
    await page.press('Tab', { shift: true });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'pause');
    await page.press(' ');
    await page.waitFor(() => window.kobrixPage.paused);
    assert.match(await page.evaluate(() => document.getElementById('paused').textContent), /PAUSED — .* goes on/);
    await page.press('Escape');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.press('x');
    await page.waitFor(() => !window.kobrixPage.paused);
    await page.press('2');
    await page.waitFor((h) => {
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let sum = 0;
      for (let i = 0; i < d.length; i += 97) sum = (sum * 31 + d[i]) >>> 0;
      return sum !== h;
    }, menu);
    // The first key started the sound: the hint no longer says it would.
    assert.doesNotMatch(await page.evaluate(() => document.getElementById('message').textContent), /starts the sound/);

    // The picture is named by the part on it; every control is named in the accessibility tree.
    for (const key of ['2', '1']) await page.press(key);
    await page.waitFor(() => document.getElementById('screen').getAttribute('aria-label') === 'Opening');
    const tree = await page.accessibilityTree();
    if (!tree) {
      console.log(`     ${engine.name}: no accessibility tree to read (${engine.lacks.accessibility}); the DOM checked`);
    } else {
      const nodes = [];
      const walk = (n) => {
        nodes.push(n);
        for (const c of n.children || []) walk(c);
      };
      walk(tree);
      assert.ok(nodes.some((n) => n.role === 'application' && n.name === 'Opening'), 'the picture, named');
      assert.ok(nodes.some((n) => n.role === 'status'), 'the status line');
      const buttons = nodes.filter((n) => n.role === 'button');
      assert.ok(buttons.length >= 11, `${buttons.length} buttons`);
      for (const b of buttons) assert.ok(b.name && b.name.trim(), 'a button without a name: ' + JSON.stringify(b));
      for (const n of ['Pause', 'Mute', 'Softer', 'Louder', '10 seconds back', 'Next part', 'Fullscreen', 'Keys']) {
        assert.ok(buttons.some((b) => b.name === n), `${n} in the tree`);
      }
    }
  });

  await check('notes that no longer hold go: where a jump landed, once the next part plays', async (page) => {
    await page.goto(`${server.url}?data=testdata/&scene=2`);
    await page.waitFor(() => /^At .*, Scene 2: /.test(document.getElementById('message').textContent), undefined, 30000);
    // Keys end the captions early.
    for (let i = 0; i < 40 && !/^Scene 3/.test(await page.evaluate(() => window.kobrixPage.part)); i++) {
      await page.press('x');
      await sleep(500);
    }
    assert.match(await page.evaluate(() => window.kobrixPage.part), /^Scene 3/);
    assert.doesNotMatch(await page.evaluate(() => document.getElementById('message').textContent), /^At /);
  });

  await check('on a desktop: the control bar below the picture, clicked, gives the keys back to the show', async (page) => {
    await page.setViewport({ width: 1280, height: 800 });
    await startReport(page);
    const layout = await page.evaluate(() => {
      const box = (e) => e.getBoundingClientRect().toJSON();
      return { canvas: box(document.getElementById('screen')), height: innerHeight,
        buttons: [...document.querySelectorAll('#bar button')].filter((b) => b.offsetWidth > 0)
          .map((b) => ({ label: b.textContent, box: box(b) })) };
    });
    const labels = layout.buttons.map((b) => b.label);
    for (const l of ['Pause', 'Mute', 'Vol −', 'Vol +', '« Part', '« 10 s', '10 s »', 'Part »', 'Fullscreen',
      'Your files…', 'Keys']) {
      assert.ok(labels.includes(l), `${l} in the bar (${labels.join(', ')})`);
    }
    assert.ok(!labels.includes('Esc'), 'the keys a phone lacks only on touch screens');
    for (const b of layout.buttons) {
      assert.ok(b.box.top >= layout.canvas.bottom - 1 && b.box.bottom <= layout.height, `${b.label} below the picture`);
    }

    // A click on Pause pauses and says how to go on; the show has its keys back: any key goes on.
    await page.clickOn('#pause');
    await page.waitFor(() => window.kobrixPage.paused);
    assert.equal(await page.evaluate(() => document.getElementById('pause').textContent), 'Play');
    assert.match(await page.evaluate(() => document.getElementById('paused').textContent), /PAUSED/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the keys back with the show');
    await page.press('x');
    await page.waitFor(() => !window.kobrixPage.paused);

    // Mute says it is pressed; Keys opens the list of keys.
    await page.clickOn('#mute');
    assert.equal(await page.evaluate(() => document.getElementById('mute').getAttribute('aria-pressed')), 'true');
    await page.clickOn('#mute');
    await page.clickOn('#keys');
    assert.ok(await page.evaluate(() => !document.getElementById('keylist').hidden &&
      document.getElementById('keys').getAttribute('aria-expanded') === 'true'));
    await page.clickOn('#keys');

    // Fullscreen: the bar goes while the show plays, and comes back with the mouse.
    await page.clickOn('#fullscreen');
    await page.waitFor(() => document.fullscreenElement === document.documentElement);
    await page.clickOn('#screen');
    await page.waitFor(() => document.body.classList.contains('idle'), undefined, 6000);
    await page.waitFor(() => getComputedStyle(document.getElementById('controls')).opacity === '0');
    await page.move(200, 200);
    await page.move(210, 220);
    await page.waitFor(() => !document.body.classList.contains('idle'));
  });

  await check('on a phone: taps answer the menu lines, a tap ends a caption, the control bar below', async (page) => {
    await page.setViewport({ width: 390, height: 844, touch: true });
    await page.goto(server.url);
    await page.waitFor(() => window.kobrixPage.state === 'running' && window.kobrixPage.firstPictureMs > 0);
    const layout = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
      return { canvas: box('screen'), bar: box('bar'), status: box('status'), height: innerHeight };
    });
    assert.equal(Math.round(layout.canvas.width), 390, 'the canvas fills the width');
    assert.equal(Math.round(layout.canvas.height), Math.round(390 * 3 / 4));
    assert.ok(layout.bar.top >= layout.canvas.bottom && layout.bar.height > 0, 'the bar below the canvas');
    assert.ok(layout.status.bottom <= layout.height + 1, 'the controls on the screen');

    // The second answer line of each question: the menu moves on, to the report in 320x200.
    const tapRow = async (row) => {
      const c = layout.canvas;
      await page.tap(c.x + c.width / 2, c.y + ((row + 0.5) / 25) * c.height);
    };
    let shown = (await canvasPicture(page)).hash;
    for (let question = 0; question < 3; question++) {
      await tapRow(10);
      if (question < 2) {
        await page.waitFor((h) => {
          const c = document.getElementById('screen');
          const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
          let sum = 0;
          for (let i = 0; i < d.length; i += 97) sum = (sum * 31 + d[i]) >>> 0;
          return sum !== h && sum;
        }, shown).then((h) => (shown = h));
      }
    }
    await page.waitFor(() => window.kobrixPage.mode === 1);
    // A tap on the blank row under the menu was no answer: the keys were the three taps.

    // A caption holds the picture still until a key or about eight seconds:
    // a tap ends it at once.
    let still = -1;
    for (let i = 0; i < 400; i++) {
      const drawn = await page.evaluate(() => window.kobrixPage.drawnFrame);
      await sleep(1500);
      if (await page.evaluate((d) => window.kobrixPage.drawnFrame === d, drawn)) {
        still = drawn;
        break;
      }
    }
    assert.ok(still > 0, 'a caption on the canvas');
    await tapRow(12);
    await page.waitFor((d) => window.kobrixPage.drawnFrame > d, still, 3000);

    // The bar's keys: Pause pauses and goes on; Fullscreen takes the bar along.
    const tapButton = async (label) => {
      const box = await page.evaluate((l) => [...document.querySelectorAll('#bar button')]
        .find((b) => b.textContent === l).getBoundingClientRect().toJSON(), label);
      await page.tap(box.x + box.width / 2, box.y + box.height / 2);
    };
    await tapButton('Pause');
    await page.waitFor(() => window.kobrixPage.paused);
    await tapButton('Play');
    await page.waitFor(() => !window.kobrixPage.paused);
    // A jump ahead: the show's frame leaps past what 10 s of playing gives.
    const before = await page.evaluate(() => window.kobrixPage.frame);
    await tapButton('10 s »');
    await page.waitFor((f) => window.kobrixPage.frame > f + 600, before, 5000);
    await tapButton('Fullscreen');
    await page.waitFor(() => document.fullscreenElement === document.documentElement);

    // In landscape the canvas fills the height.
    await page.evaluate(() => document.exitFullscreen());
    await page.waitFor(() => !document.fullscreenElement);
    await page.setViewport({ width: 844, height: 390, touch: true });
    await sleep(200);
    const wide = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().toJSON());
    assert.equal(Math.round(wide.height), 390);
  }, { needs: ['touch'] });

  await check('a phone in portrait: the menu\'s answers as large buttons, a caption in large type', async (page) => {
    await page.setViewport({ width: 390, height: 844, touch: true });
    await page.goto(server.url);
    await page.waitFor(() => window.kobrixPage.state === 'running' && window.kobrixPage.firstPictureMs > 0);
    // Each question's answers, from the text on the screen; the one with its key tapped.
    const questions = [['1', '2', '3'], ['1', '2'], ['1', '2', '3']];
    for (const [i, keys] of questions.entries()) {
      const shown = await page.waitFor((n) => {
        const b = [...document.querySelectorAll('#answers button')];
        return b.length === n && b.map((e) => ({ key: e.dataset.key, text: e.textContent,
          box: e.getBoundingClientRect().toJSON() }));
      }, keys.length);
      assert.deepEqual(shown.map((b) => b.key), keys);
      const canvasBottom = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().bottom);
      for (const b of shown) {
        assert.ok(b.box.height >= 44, `${b.text}: ${b.box.height} px tall`);
        assert.ok(b.box.top >= canvasBottom && b.box.bottom <= 844, `${b.text} below the picture, on the screen`);
      }
      if (i === 1) assert.match(shown[1].text, /^2 +Standard VGA Mode$/);
      const tap = shown.find((b) => b.key === ['2', '2', '1'][i]).box;
      await page.tap(tap.x + tap.width / 2, tap.y + tap.height / 2);
      if (i < 2) await page.waitFor((t) => document.querySelector('#answers button')?.textContent !== t, shown[0].text);
    }
    await page.waitFor(() => window.kobrixPage.mode === 1 && !document.querySelector('#answers button'));
    // The first caption: its text large below the picture, the same as the live region's.
    await page.waitFor(() => document.getElementById('caption').textContent !== '', undefined, 30000);
    const large = await page.evaluate(() => {
      const e = document.getElementById('caption-large');
      return { text: e.textContent, live: document.getElementById('caption').textContent, height: e.offsetHeight,
        size: parseFloat(getComputedStyle(e).fontSize), hidden: e.getAttribute('aria-hidden') };
    });
    assert.equal(large.text, large.live);
    assert.ok(large.height > 100 && large.size >= 18, JSON.stringify(large));
    assert.equal(large.hidden, 'true', 'read once, by the live region');
  }, { needs: ['touch'] });

  await check('at 10 Mbit/s the menu comes before the data, and the show plays once it is there', async (page) => {
    page.throttle({ bitsPerSecond: 10e6, latencyMs: 40 });
    await page.goto(server.url);
    await page.waitFor(() => window.kobrixPage.state === 'running' && window.kobrixPage.firstPictureMs > 0);
    assert.equal(await page.evaluate(() => window.kobrixPage.dataMs), 0, 'the data set still on its way');
    await page.waitFor(() => /Data [0-9.]+ of 9\.0 MB/.test(document.getElementById('progress').textContent));
    for (const key of ['2', '2', '1']) await page.press(key);
    await page.waitFor(() => window.kobrixPage.mode === 1 && window.kobrixPage.dataMs > 0, undefined, 30000);
    assert.ok(await framesMove(page));
  });

  await check('the program\'s download says its progress, plain and compressed', async (page) => {
    page.throttle({ bitsPerSecond: 10e6, latencyMs: 40 });
    page.addInitScript(() => {
      window.kobrixSaid = [];
      document.addEventListener('DOMContentLoaded', () => {
        const m = document.getElementById('message');
        new MutationObserver(() => window.kobrixSaid.push(m.textContent)).observe(m, { childList: true, subtree: true });
      });
    });
    const size = (fs.statSync(path.join(webDir, 'kobrix.wasm')).size / 1e6).toFixed(1);
    await page.goto(server.url);
    await page.waitFor(() => window.kobrixPage.state === 'running');
    const plain = await page.evaluate(() => window.kobrixSaid.filter((t) => /^Loading the program/.test(t)));
    assert.ok(plain.length >= 3, plain.join(' | '));
    assert.ok(plain.every((t) => new RegExp(`^Loading the program, [0-9]+\\.[0-9] of ${size} MB…$`).test(t)), plain.join(' | '));
    if (!fs.existsSync(path.join(webDir, 'kobrix.wasm.gz'))) return;
    // Compressed, the program comes in fewer bytes: what has come is said.
    page.serveCompressed();
    await page.goto(server.url);
    await page.waitFor(() => window.kobrixPage.state === 'running');
    const sent = await page.evaluate(() => performance.getEntriesByType('resource')
      .find((e) => e.name.endsWith('/kobrix.wasm')).encodedBodySize);
    assert.ok(sent < 0.8 * size * 1e6, `kobrix.wasm sent in ${sent} bytes`);
    const compressed = await page.evaluate(() => window.kobrixSaid.filter((t) => /^Loading the program/.test(t)));
    assert.ok(compressed.length >= 1 && compressed.every((t) => /^Loading the program, [0-9.]+ MB…$/.test(t)),
      compressed.join(' | '));
    // The data set compressed too: whole, no length held to what was sent.
    await page.waitFor(() => window.kobrixPage.dataMs > 0 || window.kobrixPage.error, undefined, 30000);
    assert.ok(!(await page.evaluate(() => window.kobrixPage.error)), 'no error');
  });

  await check('offline after one visit: the page, the program and its data set', async (page) => {
    await page.goto(server.url);
    await page.waitFor(() => window.kobrixPage.offlineReady && navigator.serviceWorker.controller);
    // No answer from the site, to the page nor to its service worker (the
    // browser's offline mode is the page's alone).
    server.setDown(true);
    try {
      await startReport(page);
      assert.ok(await framesMove(page));
      // Another set is kept only when the visitor asks.
      server.setDown(false);
      await page.goto(`${server.url}?data=testdata/`);
      await page.waitFor(() => window.kobrixPage.dataMs > 0);
      const kept = () => page.evaluate(async () => (await (await caches.open('kobrix')).keys()).map((r) => r.url));
      assert.ok((await kept()).some((u) => u.endsWith('/data/KOBRIX02.RVX')), 'the page\'s own set kept');
      assert.ok(!(await kept()).some((u) => u.includes('testdata')), 'another set not kept unasked');
      await page.clickOn('#keep');
      await page.waitFor(() => /offline now/.test(document.getElementById('message').textContent));
      assert.equal((await kept()).filter((u) => u.includes('/testdata/KOBRIX0')).length, 9, 'kept when asked');
    } finally {
      server.setDown(false);
    }
  });

  const addresses = [
    { query: '?interpolation=linear%0A--headless%0A--keys%0A2,2,1', expect: /bad interpolation 'linear\\n--headless\\n--keys\\n2,2,1'/ },
    { query: '?clock=virtual&frame=abc', expect: /\?frame=abc takes a whole number/ },
    { query: '?clock=virtual&frame=1e308', expect: /\?frame=1e308 takes a whole number/ },
    { query: '?clock=virtual&keys=2,2,1&data=testdata/&frame=99999999', expect: /frame 99999999 is past the end/ },
    { query: '?clock=fast', expect: /\?clock=fast takes only 'virtual'/ },
    // keys= reaches a live run as --keys: the program says what is wrong with it.
    { query: '?keys=2,bogus', expect: /^kobrix: unknown key in key script item 'bogus'/ },
    { query: '?data=huge/', expect: /KOBRIX02\.RVX is 4\.6 GB, more than the page takes/ },
    { query: '?data=broken/', expect: /^broken\/KOBRIX02\.RVX could not be read whole/ },
    { query: '?data=webpage/', expect: /^The server sent a web page for webpage\/KOBRIX03\.RVX, not the file\./ },
    { query: '?data=cutshort/', expect: /^cutshort\/KOBRIX02\.RVX ends after 0\.1 MB of the 6\.5 MB the server announced/ },
    { query: '?data=moved/', expect: /^moved\/KOBRIX0[0-9]\.RVX was redirected to http:\/\/127\.0\.0\.1:[0-9]+: the page plays only/ },
  ];
  for (const a of addresses) {
    await check(`${a.query}: said on the page's bottom line`, async (page) => {
      await page.goto(server.url + a.query);
      const text = await page.waitFor(() => window.kobrixPage.state !== 'running' && window.kobrixPage.error,
        undefined, 60000);
      assert.match(text, a.expect);
      assert.equal(await page.evaluate(() => window.kobrixPage.mode < 1), true, 'no show on the canvas');
    });
  }
  await check('kobrix.wasm not sent as application/wasm: compiled from its bytes, fetched once', async (page) => {
    await page.goto(`${server.url}octet/`);
    await page.waitFor(() => window.kobrixPage.state === 'running' && window.kobrixPage.firstPictureMs > 0);
    assert.equal(await page.evaluate(() => performance.getEntriesByType('resource')
      .filter((e) => e.name.endsWith('/kobrix.wasm')).length), 1);
  });

  await check('?keys= alone in a live run: the keys typed ahead answer the menu', async (page) => {
    await page.goto(`${server.url}?data=testdata/&keys=${encodeURIComponent('2@1,1@2,1@3')}`);
    // The second answer 1: the 640x480 path.
    await page.waitFor(() => window.kobrixPage.mode === 2, undefined, 30000);
    assert.equal(await page.evaluate(() => window.kobrixPage.state), 'running');
  });

  await check('a parameter the page does not take is named, and the show runs', async (page) => {
    await page.goto(server.url + '?colour=blue');
    await page.waitFor(() => window.kobrixPage.state === 'running' && window.kobrixPage.firstPictureMs > 0);
    assert.match(await page.evaluate(() => document.getElementById('message').textContent), /\?colour= is not one/);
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
      await page.waitFor(() => window.kobrixPage.state === 'ended');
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

  // The native run's parts: each one's title and first frame, and each caption's frames and text.
  const kKeys = '2@1,2@2,1@3';
  const trace = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kobrix-parts-')), 't.txt');
  spawnSync(kobrix, ['--headless', '--data', data, '--keys', kKeys, '--trace', trace], { stdio: 'ignore' });
  const parts = [];
  const captions = [];
  const changes = []; // the frames that show something new
  const frameUs = new Map(); // each frame's time
  let shown = '';
  let waiting = [];
  for (const line of fs.readFileSync(trace, 'latin1').split('\n')) {
    const [us, event, ...rest] = line.split(' ');
    if (event === 'part') waiting.push({ part: { title: rest.slice(1).join(' ') }, list: parts });
    if (event === 'caption' && rest[0] === 'on') {
      waiting.push({ part: { text: rest.slice(2).join(' ').replaceAll('|', '\n') }, list: captions });
    }
    if (event === 'caption' && rest[0] === 'off') waiting.push({ part: null, list: null, off: captions.length - 1 });
    if (event === 'frame') {
      if (rest[2] + rest[3] !== shown) changes.push(Number(rest[0]));
      frameUs.set(Number(rest[0]), Number(us));
      shown = rest[2] + rest[3];
      for (const w of waiting) {
        if (w.list) w.list.push({ ...w.part, frame: Number(rest[0]) });
        else captions[w.off].off = Number(rest[0]);
      }
      waiting = [];
    }
  }
  fs.rmSync(path.dirname(trace), { recursive: true, force: true });
  const scene5 = parts[6];
  assert.match(scene5.title, /^Scene 5: /);

  await check('?scene=5 on the virtual clock: its first frame, its title, its caption for screen readers', async (page) => {
    await page.goto(`${server.url}?data=testdata/&clock=virtual&keys=${encodeURIComponent(kKeys)}&scene=5`);
    await page.waitFor(() => window.kobrixPage.state === 'ended');
    assert.equal(await page.evaluate(() => window.kobrixPage.code), 0);
    assert.equal(await page.evaluate(() => window.kobrixPage.drawnFrame), scene5.frame);
    const want = nativeFrame(kobrix, data, kKeys, scene5.frame);
    const got = await canvasPicture(page);
    assert.deepEqual(Array.from(got.rgb), Array.from(want.rgb), 'the native first frame of scene 5');
    assert.equal(await page.evaluate(() => document.title), `${scene5.title} — FaXoN'94 KOBRIXXeN party report`);
    // Scene 5 has no animation: its caption box comes with its first frame.
    const live = await page.evaluate(() => {
      const e = document.getElementById('caption');
      return { text: e.textContent, polite: e.getAttribute('aria-live'), width: e.getBoundingClientRect().width };
    });
    assert.equal(live.text, captions[4].text);
    assert.equal(live.polite, 'polite');
    assert.ok(live.width <= 1, 'visually hidden');
  });

  await check('?scene=5 on the virtual clock without keys=: the menu answered 2,2,1', async (page) => {
    await page.goto(`${server.url}?data=testdata/&clock=virtual&scene=5`);
    await page.waitFor(() => window.kobrixPage.state === 'ended');
    assert.equal(await page.evaluate(() => window.kobrixPage.code), 0);
    assert.equal(await page.evaluate(() => window.kobrixPage.mode), 1, 'the 320x200 path, the second answer 2');
    assert.equal(await page.evaluate(() => document.title), `${scene5.title} — FaXoN'94 KOBRIXXeN party report`);
  });

  await check('the live region is empty once the caption box is gone', async (page) => {
    const off = captions[4].off;
    await page.goto(`${server.url}?data=testdata/&clock=virtual&keys=${encodeURIComponent(kKeys)}&frame=${off - 1}`);
    await page.waitFor(() => window.kobrixPage.state === 'ended');
    assert.equal(await page.evaluate(() => document.getElementById('caption').textContent), captions[4].text);
    await page.goto(`${server.url}?data=testdata/&clock=virtual&keys=${encodeURIComponent(kKeys)}&frame=${off}`);
    await page.waitFor(() => window.kobrixPage.state === 'ended');
    assert.equal(await page.evaluate(() => document.getElementById('caption').textContent), '');
  });

  await check('?scene=5 live: the menu answered 2,2,1, Ctrl+PgDn and Ctrl+PgUp jump between parts', async (page) => {
    await page.goto(`${server.url}?data=testdata/&scene=5`);
    // Where each jump lands, as the window says it on stderr.
    const landsOn = (title) => page.waitFor((t) => document.getElementById('message').textContent.endsWith(t) &&
      window.kobrixPage.part + '.' === t.slice(2), `, ${title}.`);
    await landsOn(scene5.title);
    const landed = await page.evaluate(() => document.getElementById('message').textContent);
    assert.match(landed, /^At 0:[0-9]{2}\.[0-9]{3}, /);
    for (const [key, part] of [['PageDown', parts[7]], ['PageUp', parts[6]], ['PageUp', parts[5]]]) {
      await page.press(key, { ctrl: true });
      await landsOn(part.title);
    }
  });

  // The opening holds its picture 120 retraces before it fades out.
  const opening = parts.find((p) => p.title === 'Opening').frame;
  const held = changes.findIndex((f, i) => f > opening && changes[i + 1] - f >= 100);
  const [stillFrom, stillTo] = [changes[held], changes[held + 1]];
  // Live from a tenth of a second into it: the frames up to there are replayed unseen, as the native run has
  // them, and the page's clock starts level with the show. Played live from the start on a busy machine, a
  // page behind its clock takes the menu's keys and the opening's steps on other retraces than the native run.
  const stillAt = ((frameUs.get(stillFrom) + 100000) / 1e6).toFixed(3);

  await check('a still picture: the page sleeps through it, counts each retrace, wakes for a key', async (page) => {
    page.addInitScript(() => {
      const set = window.setTimeout;
      window.timeouts = 0;
      window.setTimeout = (...a) => (window.timeouts++, set(...a));
    });
    await page.goto(`${server.url}?data=testdata/&keys=${kKeys}&t=${stillAt}`);
    // The still picture, drawn whole where the page lands; then the next picture drawn.
    const landed = await page.waitFor((from) => {
      const drawn = window.kobrixPage.drawnFrame;
      return drawn >= from && drawn;
    }, stillFrom, 30000);
    assert.ok(landed < stillTo, `landed on frame ${landed}, the still picture ${stillFrom} to ${stillTo}`);
    const first = await page.waitFor((from) => {
      const drawn = window.kobrixPage.drawnFrame;
      return drawn > from && drawn;
    }, landed, 30000);
    // The fade-out comes on the retrace the native run has it (the canvas
    // takes it at the next repaint); a wake-up that skipped retraces brings
    // it seconds later.
    assert.ok(first >= stillTo && first <= stillTo + 35, `fade-out drawn at frame ${first}, native ${stillTo}`);

    // A caption: the show's clock goes on, with far fewer than its 70
    // wake-ups a second; a key ends it at once.
    await page.goto(`${server.url}?data=testdata/&scene=5`);
    await page.waitFor((t) => document.getElementById('message').textContent.endsWith(`, ${t}.`), scene5.title);
    await sleep(500);
    const before = await page.evaluate(() => [window.timeouts, window.kobrixPage.frame, window.kobrixPage.drawnFrame]);
    await sleep(1500);
    const after = await page.evaluate(() => [window.timeouts, window.kobrixPage.frame, window.kobrixPage.drawnFrame]);
    assert.equal(after[2], before[2], 'the caption stands still');
    assert.ok(after[1] - before[1] >= 90, `the show's frames go on (${after[1] - before[1]} in 1.5 s)`);
    assert.ok(after[0] - before[0] < 60, `${after[0] - before[0]} wake-ups in 1.5 s`);
    await page.press('x');
    await page.waitFor((d) => window.kobrixPage.drawnFrame > d, after[2], 3000);
  });

  await check('played live, the canvas built from the changed parts of frames is the native frame', async (page) => {
    // Counts the frames the page was given only a part of, in the 320x200
    // mode; a slow display's repaints, so that several frames' parts come
    // together on the canvas.
    page.addInitScript(() => {
      window.partial = 0;
      window.requestAnimationFrame = (f) => setTimeout(() => f(performance.now()), 45);
      const hook = setInterval(() => {
        const p = window.kobrixPage;
        if (!p || !p.draw) return;
        clearInterval(hook);
        const draw = p.draw;
        p.draw = function (at, w, h, frame, mode, x0, y0, x1, y1) {
          window.lastPartial = mode === 1 && x0 < x1 && y0 < y1 && (x1 - x0) * (y1 - y0) < w * h;
          if (window.lastPartial) window.partial++;
          return draw.apply(this, arguments);
        };
      }, 1);
    });
    await page.goto(`${server.url}?data=testdata/&keys=${kKeys}&t=0`);
    await page.waitFor(() => window.partial >= 20 && window.lastPartial, undefined, 30000);
    await page.press('p', { ctrl: true });
    await page.waitFor(() => window.kobrixPage.paused);
    await sleep(300);
    const frame = await page.evaluate(() => window.kobrixPage.drawnFrame);
    const want = nativeFrame(kobrix, data, kKeys, frame);
    const got = await canvasPicture(page);
    assert.equal(`${got.width}x${got.height}`, `${want.width}x${want.height}`);
    let differing = 0;
    for (let i = 0; i < want.rgb.length; i++) if (got.rgb[i] !== want.rgb[i]) differing++;
    assert.equal(differing, 0, `components that differ from the native frame ${frame}`);
  });

  await check('a REPORT.TXT the show refuses: its line and reason on the page', async (page) => {
    await page.goto(`${server.url}?data=refusedreport/&clock=virtual&keys=2,2,1`);
    await page.waitFor(() => window.kobrixPage.state === 'ended');
    assert.equal(await page.evaluate(() => window.kobrixPage.code), 2);
    assert.match(await page.evaluate(() => window.kobrixPage.error), /refusedreport\/REPORT\.TXT:2: _ \(U\+005F\) at column 2 has no letter in the show's font/);
  });

  await check('missing data files: a message, read whole, not a blank page', async (page) => {
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(`${server.url}?data=nowhere/`);
    const text = await page.waitFor(() => window.kobrixPage.state === 'error' && window.kobrixPage.error);
    assert.match(text, /lacks KOBRIX01\.RVX.*KOBRIX09\.RVX.*your own nine files/);
    const shown = await page.evaluate(() => {
      const m = document.getElementById('message');
      return { height: m.offsetHeight, cut: m.scrollWidth > m.clientWidth, right: m.getBoundingClientRect().right };
    });
    assert.ok(shown.height > 0 && !shown.cut && shown.right <= 1280, 'wrapped, not cut');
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
        expect: /^kobrix: kobrix03\.rvx: file ends early/ },
    ];
    for (const c of picked) {
      await check(`own files with ${c.what}: the page says so`, async (page) => {
        await page.goto(server.url);
        await page.waitFor(() => window.kobrixPage.state === 'running' && window.kobrixPage.firstPictureMs > 0);
        const first = await page.evaluate(() => window.kobrixPage.startedMs);
        await page.uploadFile('#files', ...c.files.map((n) => path.join(own, n.toLowerCase())));
        if (c.keys) {
          // The run on the demo set ends and one on these files begins.
          await page.waitFor((t) => window.kobrixPage.state === 'running' && window.kobrixPage.startedMs > t, first);
          for (const key of c.keys) await page.press(key);
          await page.waitFor(() => window.kobrixPage.state === 'ended', undefined, 30000);
          assert.equal(await page.evaluate(() => window.kobrixPage.code), c.code);
        }
        const text = await page.waitFor(() => window.kobrixPage.error);
        assert.match(text, c.expect);
        if (c.keys) {
          // Over, the show starts again with a key.
          const ended = await page.evaluate(() => window.kobrixPage.startedMs);
          await page.press('x');
          await page.waitFor((t) => window.kobrixPage.state === 'running' && window.kobrixPage.startedMs > t &&
            window.kobrixPage.frame > 10, ended);
        }
      });
    }
  } finally {
    fs.rmSync(own, { recursive: true, force: true });
  }

  await check('a data set from another site is refused', async (page) => {
    await page.goto(`${server.url}?data=http://example.invalid/set/`);
    const text = await page.waitFor(() => window.kobrixPage.state === 'error' && window.kobrixPage.error);
    assert.match(text, /on this site/);
  });
} finally {
  await engine.close();
  await server.close();
  await elsewhere.close();
  for (const dir of [ownData, refusedData]) fs.rmSync(dir, { recursive: true, force: true });
}
process.exit(check.done());
