// The page as a live player, where it meets the window: jumps never go back
// into the menu, keys= alone answers it, a start past the end lands on the
// last screen and says where, a start past the limit names it, a gamepad
// answers the menu and pauses, F2 shows the pacing over the picture as the
// window does.
// In each engine (engines.mjs), as page_test.mjs.
// Usage: node live_page_test.mjs ENGINE WEB_DIR DATA_DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';

import { checker, engineMissing, openEngine } from './engines.mjs';
import { serve, skip } from './web_testing.mjs';

const [engineName, webDir, data] = process.argv.slice(2);
if (!fs.existsSync(`${webDir}/kobrix.wasm`)) skip(`no web build in ${webDir} (scripts/web makes it)`);
if (engineMissing(engineName)) skip(engineMissing(engineName));

const server = await serve(webDir, { testdata: data });
const engine = await openEngine(engineName, server);
const checkOn = checker(engine);

// A page that keeps every line its message shows, in order.
async function openPage(page, query) {
  page.addInitScript(() => {
    window.kobrixSaid = [];
    // A gamepad of the test's own, in the Gamepad API's standard layout.
    window.kobrixPad = { index: 0, connected: true, mapping: 'standard',
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
    navigator.getGamepads = () => [window.kobrixPad];
    // The page's listeners for a pad: while there is one, a browser polls the devices.
    window.padListeners = 0;
    const add = window.addEventListener;
    const remove = window.removeEventListener;
    window.addEventListener = function (type, ...rest) {
      if (type === 'gamepadconnected') window.padListeners++;
      return add.call(this, type, ...rest);
    };
    window.removeEventListener = function (type, ...rest) {
      if (type === 'gamepadconnected') window.padListeners--;
      return remove.call(this, type, ...rest);
    };
    document.addEventListener('DOMContentLoaded', () => {
      const m = document.getElementById('message');
      new MutationObserver(() => window.kobrixSaid.push(m.textContent)).observe(m, { childList: true, characterData: true, subtree: true });
    });
  });
  await page.goto(`${server.url}?data=testdata/${query}`);
}
const said = (page) => page.evaluate(() => window.kobrixSaid);
const saidOne = (page, re, timeoutMs) =>
  page.waitFor((source) => window.kobrixSaid.find((t) => new RegExp(source).test(t)), re.source, timeoutMs);

const ctrl = (page, key) => page.press(key, { ctrl: true });

checkOn.onFailure = async (page) => console.log('     said: ' + JSON.stringify(await said(page).catch(() => [])));
function check(name, query, fn) {
  return checkOn(name, async (page) => {
    await openPage(page, query);
    await fn(page);
  });
}

try {
  await check('a rewind or part-back in the opening never lands in the menu', '&t=3', async (page) => {
    // The default answers are typed at once: the opening begins with the show.
    await saidOne(page, /^At 0:03\.000, Opening\.$/);
    await ctrl(page, 'ArrowLeft');
    await saidOne(page, /^At 0:00\.0[0-9]{2}, Opening\.$/);
    await ctrl(page, 'PageUp');
    await page.waitFor(() => window.kobrixSaid.filter((t) => /^At /.test(t)).length >= 3);
    const landed = (await said(page)).filter((t) => /^At /.test(t));
    assert.match(landed[2], /, Opening\.$/, 'part-back at the opening stays there');
    assert.ok(!landed.some((t) => /menu/i.test(t)), landed.join(' | '));
  });

  await check('?keys= alone types the menu\'s answers', '&keys=2,2,1', async (page) => {
    await page.waitFor(() => window.kobrixPage.mode === 1);
  });

  await check('?speed= ?video= ?mood= answer the menu by name', '&speed=2&video=vga&mood=1', async (page) => {
    await page.waitFor(() => window.kobrixPage.mode === 1);
    assert.ok(!(await said(page)).some((t) => /speed|video|mood/.test(t)), 'a parameter the page takes');
  });

  await check('a named answer the program refuses is named', '&speed=9', async (page) => {
    await page.waitFor(() => window.kobrixPage.state === 'ended');
    assert.equal(await page.evaluate(() => window.kobrixPage.code), 2);
    assert.match(await page.evaluate(() => document.getElementById('message').textContent), /bad speed '9'/);
  });

  await check('a gamepad answers the menu and pauses', '', async (page) => {
    await page.waitFor(() => window.kobrixPage.state === 'running' && window.kobrixPage.mode === 0);
    await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    // Down and up, each for a few of the page's frames.
    const press = async (button) => {
      await page.evaluate((b) => { window.kobrixPad.buttons[b].pressed = true; }, button);
      await sleep(150);
      await page.evaluate((b) => { window.kobrixPad.buttons[b].pressed = false; }, button);
      await sleep(150);
    };
    // B, B, A: a normal PC, standard VGA, the first mood.
    for (const b of [1, 1, 0]) await press(b);
    await page.waitFor(() => window.kobrixPage.mode === 1);
    await press(8);
    await page.waitFor(() => window.kobrixPage.paused === true);
    await press(8);
    await page.waitFor(() => window.kobrixPage.paused === false);
  });

  await check('F2 shows the pacing over the picture, with the display\'s rate estimated, until F2 again', '&keys=2,2,1',
    async (page) => {
      await page.waitFor(() => window.kobrixPage.mode === 1);
      const readout = () => page.evaluate(() => document.getElementById('pacing').textContent);
      assert.equal(await readout(), '');
      await page.press('F2');
      // Made again about once a second: after a few, the frames of the report and the repaints counted.
      const lines = (await page.waitFor(() => {
        const t = document.getElementById('pacing').textContent;
        return / ([1-9][0-9]*) frames at 70\.09 Hz\n/.test(t) && /estimated/.test(t) && t;
      }, undefined, 15000)).split('\n');
      assert.match(lines[0], /^PACING, last 5 s: [1-9][0-9]* frames at 70\.09 Hz$/);
      assert.match(lines[1], /^error median -?[0-9]+\.[0-9]{2} ms, 99th pct -?[0-9]+\.[0-9]{2} ms$/);
      assert.match(lines[2], /^[0-9]+ late, [0-9]+ never shown, since F2$/);
      assert.match(lines[3], /^display about [0-9]+\.[0-9] Hz \(estimated\)$/);
      // Over the picture's top right corner, as the window has it.
      const [box, screen] = await page.evaluate(() => [document.getElementById('pacing'), document.getElementById('screen')]
        .map((e) => { const r = e.getBoundingClientRect(); return { top: r.top, right: r.right, bottom: r.bottom }; }));
      assert.ok(box.top >= screen.top && box.bottom < screen.bottom && Math.abs(box.right - screen.right) < 40,
        JSON.stringify({ box, screen }));
      await page.press('F2');
      await page.waitFor(() => document.getElementById('pacing').textContent === '');
      // The show goes on, and got no key from F2: the report is still on the canvas.
      assert.equal(await page.evaluate(() => window.kobrixPage.mode), 1);
      assert.equal(await page.evaluate(() => window.kobrixPage.state), 'running');
    });

  await check('the page listens for a pad at the menu and after the end, not while the report plays', '&t=3', async (page) => {
    // The default answers are typed at once: the opening plays from the start.
    await page.waitFor(() => window.kobrixPage.state === 'running' && window.kobrixPage.mode > 0);
    await page.waitFor(() => window.padListeners === 0);
    await ctrl(page, 'q');
    await page.waitFor(() => window.kobrixPage.state === 'ended');
    assert.equal(await page.evaluate(() => window.padListeners), 1, 'after the end');
  });

  await check('?keys= that is no key script is named', '&keys=2,,zz', async (page) => {
    await page.waitFor(() => window.kobrixPage.state === 'ended');
    assert.equal(await page.evaluate(() => window.kobrixPage.code), 2);
    assert.match(await page.evaluate(() => document.getElementById('message').textContent), /^kobrix: .*key script/);
  });

  for (const [query, note] of [['&scene=38', /^The report has 37 scenes\. /], ['&scene=999', /^The report has 37 scenes\. /],
    ['&t=3600', /^/]]) {
    await check(`${query.slice(1)} lands on the last screen and says where`, query, async (page) => {
      const landed = await saidOne(page, /At [0-9]+:[0-9]{2}\.[0-9]{3}, Credit screen\.$/);
      assert.match(landed, note);
      await page.waitFor(() => window.kobrixPage.state === 'ended');
      assert.equal(await page.evaluate(() => window.kobrixPage.code), 0);
      const lit = await page.evaluate(() => {
        const c = document.getElementById('screen');
        return c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 !== 3 && v > 0);
      });
      assert.ok(lit, 'the credit screen is on the canvas');
    });
  }

  await check('?t=99999 names the limit', '&t=99999', async (page) => {
    await page.waitFor(() => window.kobrixPage.state === 'ended');
    assert.equal(await page.evaluate(() => window.kobrixPage.code), 2);
    assert.match(await page.evaluate(() => document.getElementById('message').textContent), /from 0 to 3600/);
  });
} finally {
  await engine.close();
  await server.close();
}
process.exit(checkOn.done());
