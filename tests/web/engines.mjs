// The three browser engines the page's tests run in, behind one small
// interface, so that one test body drives them all: Debian's chromium and
// firefox-esr through puppeteer-core (the DevTools protocol and WebDriver
// BiDi), and WebKitGTK's MiniBrowser through WebKitWebDriver over classic
// WebDriver, on an Xvfb display of its own.
//
//   const engine = await openEngine('firefox', server);
//   const page = await engine.newPage();
//   await page.goto(url); await page.press('Enter'); await page.evaluate(fn, arg);
//
// What an engine cannot do from a test (emulate a touch screen, hand over a
// download) is in engine.lacks, each with why; a test that needs it says so
// and is skipped there. Scripts to run before the page's own (addInitScript)
// and the page's errors go through the test server (serve() in
// web_testing.mjs), the same in every engine.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { findChromium, launchChromium, skip } from './web_testing.mjs';

export const kEngines = ['chromium', 'firefox', 'webkit'];

const kFirefox = ['/usr/bin/firefox-esr', '/usr/bin/firefox'];
// KOBRIX_WEBKIT_DRIVER: another driver program in its place (one that never
// answers, to see the tests give up on it).
const kWebKitDriver = process.env.KOBRIX_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
// How long a driver may take to answer and to open a session. Under load one
// sometimes never answers at all: it is killed and a fresh one started, once.
const kDriverStartMs = 30000;
const kMiniBrowser = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/libexec/webkit2gtk-4.1/MiniBrowser'];
const firstThere = (list) => list.find((p) => fs.existsSync(p)) || null;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Whether the engine is installed here: null when it is, else why not.
export function engineMissing(name) {
  if (name === 'chromium') return findChromium() ? null : 'no chromium (Debian: chromium)';
  if (name === 'firefox') return firstThere(kFirefox) ? null : 'no firefox-esr (Debian: firefox-esr)';
  if (name === 'webkit') {
    if (!fs.existsSync(kWebKitDriver)) return 'no WebKitWebDriver (Debian: webkit2gtk-driver)';
    if (!firstThere(kMiniBrowser)) return 'no MiniBrowser of WebKitGTK (Debian: libwebkit2gtk-4.1-0)';
    if (!fs.existsSync('/usr/bin/Xvfb')) return 'no Xvfb for WebKitGTK\'s window (Debian: xvfb)';
    if (!fs.existsSync('/usr/bin/xdotool')) return 'no xdotool to hide its window (Debian: xdotool)';
  }
  return kEngines.includes(name) ? null : `no engine '${name}' (${kEngines.join(', ')})`;
}

// The engine's browser, started; skips the test (exit 77) when it is not installed.
export async function openEngine(name, server) {
  const missing = engineMissing(name);
  if (missing) skip(missing);
  if (name === 'webkit') return openWebKit(server);
  return openPuppeteer(name, server);
}

// --- the keys ---------------------------------------------------------------

// The keys by their KeyboardEvent.key names (as puppeteer takes them); WebDriver
// codes them as these characters of its own.
const kWebDriverKeys = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Alt: '\uE00A',
  Pause: '\uE00B', Escape: '\uE00C', ' ': '\uE00D', PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010',
  Home: '\uE011', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
  Delete: '\uE017', F1: '\uE031', F2: '\uE032', F3: '\uE033', F4: '\uE034', F5: '\uE035', F6: '\uE036',
  F7: '\uE037', F8: '\uE038', F9: '\uE039', F10: '\uE03A', F11: '\uE03B', F12: '\uE03C',
};
const kModifiers = { ctrl: 'Control', alt: 'Alt', shift: 'Shift' };
const modifiersOf = (m = {}) => Object.keys(kModifiers).filter((k) => m[k]).map((k) => kModifiers[k]);

// --- what every engine's page has -------------------------------------------

// Each page is served under a path of its own (serve()'s /_page/N/), where
// its init scripts run before the page's and its errors are kept.
class PageBase {
  constructor(engine, server) {
    this.engine = engine;
    this.server = server;
    this.slot = server.newSlot();
  }

  // url on the test server, as this page is served it.
  address(url) {
    return url.startsWith(this.server.url) ? this.server.url + this.slot.prefix + url.slice(this.server.url.length) : url;
  }

  // fn(arg) runs before the page's own scripts, at every load.
  addInitScript(fn, arg) {
    this.slot.scripts.push(`(${fn})(${JSON.stringify(arg ?? null)});`);
  }

  // The link to the test server, for this page alone: { bitsPerSecond, latencyMs }, or null for none.
  throttle(link) {
    this.slot.link = link ? { ...link, free: 0 } : null;
  }

  // The build's compressed copies sent where the browser takes them.
  serveCompressed() {
    this.slot.compressed = true;
  }

  // The page's uncaught errors and rejections so far.
  errors() {
    return this.evaluate(() => (window.kobrixTestErrors || []).slice()).catch(() => []);
  }

  // Polls fn(arg) in the page until it is truthy; its value.
  // A page not yet there (its script still to run) throws: polled again.
  async waitFor(fn, arg, timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    let error = null;
    for (;;) {
      try {
        const value = await this.evaluate(fn, arg);
        if (value) return value;
        error = null;
      } catch (e) {
        error = e;
      }
      if (Date.now() > end) {
        throw new Error(`timed out after ${timeoutMs} ms waiting for ${String(fn).slice(0, 160)}` +
          (error ? ` (${error.message})` : ''));
      }
      await sleep(20);
    }
  }

  // The centre of the element that matches selector, in the viewport.
  async centreOf(selector) {
    const box = await this.evaluate((s) => {
      const e = document.querySelector(s);
      if (!e) return null;
      e.scrollIntoView({ block: 'nearest' });
      const r = e.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    }, selector);
    if (!box) throw new Error('no element ' + selector);
    return box;
  }

  async clickOn(selector) {
    const { x, y } = await this.centreOf(selector);
    await this.click(x, y);
  }

  async tapOn(selector) {
    const { x, y } = await this.centreOf(selector);
    await this.tap(x, y);
  }

  close() {
    this.server.dropSlot(this.slot);
  }
}

// --- a sound server that plays into nothing ---------------------------------

// firefox-esr plays only through a sound server (chromium headless has a fake
// output, WebKitGTK's GStreamer falls back to one): a PulseAudio of its own
// with a null sink, in a folder of its own, or null where PulseAudio is missing.
async function startQuietSound() {
  if (!fs.existsSync('/usr/bin/pulseaudio')) return null;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kobrix-sound-'));
  const socket = path.join(dir, 'native');
  const env = { ...process.env, HOME: dir, PULSE_RUNTIME_PATH: dir, XDG_RUNTIME_DIR: dir };
  const daemon = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes',
    '--load=module-null-sink sink_name=quiet', `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`],
  { env, stdio: 'ignore' });
  for (let i = 0; i < 100 && !fs.existsSync(socket); i++) await sleep(50);
  if (!fs.existsSync(socket)) {
    daemon.kill();
    fs.rmSync(dir, { recursive: true, force: true });
    return null;
  }
  return {
    env: { PULSE_SERVER: 'unix:' + socket },
    stop() {
      daemon.kill();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// --- chromium and firefox, through puppeteer-core ---------------------------

class PuppeteerPage extends PageBase {
  constructor(engine, server, page) {
    super(engine, server);
    this.page = page;
  }

  async goto(url) {
    await this.page.goto(this.address(url));
  }

  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  async waitFor(fn, arg, timeoutMs = 20000) {
    const handle = await this.page.waitForFunction(fn, { timeout: timeoutMs, polling: 20 }, arg);
    return handle.jsonValue();
  }

  async press(key, modifiers) {
    const held = modifiersOf(modifiers);
    for (const m of held) await this.page.keyboard.down(m);
    await this.page.keyboard.press(key);
    for (const m of held.reverse()) await this.page.keyboard.up(m);
  }

  async click(x, y) {
    await this.page.mouse.click(x, y);
  }

  // The accessibility tree as the browser gives it to screen readers, or
  // null where the protocol has none (WebDriver BiDi).
  async accessibilityTree() {
    if (this.engine.lacks.accessibility) return null;
    return this.page.accessibility.snapshot({ interestingOnly: true });
  }

  async move(x, y) {
    await this.page.mouse.move(x, y);
  }

  async tap(x, y) {
    await this.page.touchscreen.tap(x, y);
  }

  async uploadFile(selector, ...files) {
    const input = await this.page.$(selector);
    await input.uploadFile(...files);
  }

  // A touch screen where the engine emulates one: puppeteer's in chromium;
  // in firefox, whose WebDriver BiDi sends touch events but does not say
  // there is a touch screen, the page is told so by an init script.
  async setViewport({ width, height, touch = false }) {
    if (touch && this.engine.name === 'firefox') {
      this.addInitScript(() => {
        Object.defineProperty(Navigator.prototype, 'maxTouchPoints', { get: () => 5 });
        const real = window.matchMedia.bind(window);
        window.matchMedia = (q) => (/pointer: *coarse/.test(q) ? { matches: true, media: q, addEventListener() {} } : real(q));
      });
    }
    await this.page.setViewport({ width, height, hasTouch: touch, isMobile: touch, deviceScaleFactor: 1 });
  }

  // Hidden behind another tab, and back.
  async hide() {
    this.cover = await this.page.browser().newPage();
    await this.cover.bringToFront();
  }

  async show() {
    await this.page.bringToFront();
    await this.cover?.close();
    this.cover = null;
  }

  // chromium's: a link of the given speed, for the page and its service worker.
  async emulateNetwork(conditions) {
    await this.page.emulateNetworkConditions(conditions);
  }

  async close() {
    await this.cover?.close().catch(() => {});
    await this.page.close().catch(() => {});
    super.close();
  }
}

async function openPuppeteer(name, server) {
  let browser;
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), `kobrix-${name}-downloads-`));
  let profile = null;
  let sound = null;
  if (name === 'chromium') {
    browser = await launchChromium(findChromium());
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  } else {
    const puppeteer = (await import('puppeteer-core')).default;
    profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kobrix-firefox-'));
    sound = await startQuietSound();
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: firstThere(kFirefox), headless: true, userDataDir: profile,
      env: { ...process.env, ...(sound ? sound.env : {}) },
      extraPrefsFirefox: {
        // Downloads go to the test's folder unasked; sound plays without a first gesture being checked twice.
        'browser.download.dir': downloads, 'browser.download.folderList': 2, 'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false, 'browser.download.start_downloads_in_tmp_dir': false,
        // Service workers over plain http on 127.0.0.1, as a visitor's localhost has them.
        'dom.serviceWorkers.testing.enabled': true,
        'media.autoplay.default': 0, 'media.autoplay.block-webaudio': false,
      },
    });
  }
  const engine = {
    name,
    downloads,
    lacks: name === 'chromium' ? {} : {
      ...(sound ? {} : { sound: 'no sound output: firefox-esr plays through PulseAudio (Debian: pulseaudio)' }),
      accessibility: 'WebDriver BiDi gives no accessibility tree',
    },
    async newPage() {
      return new PuppeteerPage(engine, server, await browser.newPage());
    },
    async close() {
      await browser.close().catch(() => {});
      sound?.stop();
      for (const dir of [downloads, profile]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
    },
  };
  return engine;
}

// --- webkit, through WebKitWebDriver ----------------------------------------

// A page is a WebDriver session of its own: its own MiniBrowser window,
// which hides by being unmapped from the display, as a minimised one is.
class WebKitPage extends PageBase {
  constructor(engine, server, session, window) {
    super(engine, server);
    this.session = session;
    this.window = window;
  }

  command(method, what, body) {
    return this.engine.command(method, `/session/${this.session}${what}`, body);
  }

  async goto(url) {
    await this.command('POST', '/url', { url: this.address(url) });
  }

  // fn(...args) in the page, its value (awaited) as JSON.
  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((v) => done({ v: v === undefined ? null : v }), (e) => done({ e: String(e) + ' ' + (e && e.stack) }));`;
    const out = await this.command('POST', '/execute/async', { script, args });
    if (out.e) throw new Error('in the page: ' + out.e);
    return out.v;
  }

  async keys(actions) {
    await this.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.command('DELETE', '/actions');
  }

  async press(key, modifiers) {
    const code = (k) => kWebDriverKeys[k] ?? k;
    const held = modifiersOf(modifiers).map(code);
    await this.keys([...held.map((value) => ({ type: 'keyDown', value })), { type: 'keyDown', value: code(key) },
      { type: 'keyUp', value: code(key) }, ...held.reverse().map((value) => ({ type: 'keyUp', value }))]);
  }

  async click(x, y) {
    await this.command('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }],
    });
    await this.command('DELETE', '/actions');
  }

  async move(x, y) {
    await this.command('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' }] }],
    });
  }

  tap() {
    throw new Error('webkit: no touch screen to tap');
  }

  accessibilityTree() {
    return null;
  }

  async uploadFile(selector, ...files) {
    const element = await this.command('POST', '/element', { using: 'css selector', value: selector });
    const id = Object.values(element)[0];
    await this.command('POST', `/element/${id}/value`, { text: files.join('\n') });
  }

  // The window sized so that its page has width x height.
  async setViewport({ width, height }) {
    let rect = { width, height };
    for (let i = 0; i < 3; i++) {
      await this.command('POST', '/window/rect', rect);
      const inner = await this.evaluate(() => ({ width: innerWidth, height: innerHeight }));
      if (inner.width === width && inner.height === height) return;
      rect = { width: rect.width + width - inner.width, height: rect.height + height - inner.height };
    }
  }

  async hide() {
    this.engine.xdotool('windowunmap', this.window);
  }

  async show() {
    this.engine.xdotool('windowmap', this.window);
  }

  async close() {
    await this.command('DELETE', '').catch(() => {});
    this.engine.sessionClosed();
    super.close();
  }
}

async function openWebKit(server) {
  // A display of its own, its number written by Xvfb when it is ready.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = ':' + await new Promise((resolve, reject) => {
    xvfb.stdio[3].once('data', (d) => resolve(d.toString().trim()));
    xvfb.once('exit', () => reject(new Error('Xvfb did not start')));
  });
  const env = { ...process.env, DISPLAY: display };
  // One request; timeoutMs bounds the wait for its answer.
  const request = async (driver, method, what, body, timeoutMs) => {
    const response = await fetch(driver.base + what, {
      method, headers: { 'Content-Type': 'application/json' }, body: body ? JSON.stringify(body) : undefined,
      signal: timeoutMs ? AbortSignal.timeout(timeoutMs) : undefined,
    });
    const json = await response.json();
    if (json.value && json.value.error) throw new Error(`WebDriver ${method} ${what}: ${json.value.error}: ${json.value.message}`);
    return json.value;
  };
  // The end of a driver's log, on one line.
  const logTail = (driver) => driver.log.trim().slice(-300).replace(/\s+/g, ' ') || 'it said nothing';
  const killDriver = (driver) => {
    try {
      process.kill(-driver.process.pid, 'SIGKILL');
    } catch (e) {
      // gone already
    }
  };
  // A driver, once it answers; one that does not within kDriverStartMs is killed.
  const startDriver = async () => {
    const port = 20000 + Math.floor(Math.random() * 20000);
    const driver = { base: `http://127.0.0.1:${port}`, log: '', sessions: 0 };
    // A process group of its own: a driver given up on goes with the browser it started.
    driver.process = spawn(kWebKitDriver, [`--port=${port}`],
      { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
    driver.process.stderr.on('data', (d) => (driver.log = (driver.log + d).slice(-2000)));
    driver.process.on('error', (e) => (driver.log += String(e)));
    const until = Date.now() + kDriverStartMs;
    for (;;) {
      try {
        await request(driver, 'GET', '/status', undefined, Math.max(until - Date.now(), 1));
        return driver;
      } catch (e) {
        const ended = driver.process.exitCode !== null || driver.process.signalCode !== null;
        if (ended || Date.now() >= until) {
          killDriver(driver);
          const what = ended ? 'ended before it answered' : `did not answer within ${kDriverStartMs / 1000} s`;
          const error = new Error(`WebKitWebDriver ${what}: ${driver.log ? logTail(driver) : e.message}`);
          error.stalled = true;
          throw error;
        }
        await sleep(50);
      }
    }
  };
  let driver = await startDriver().catch((e) => ({ failed: e }));
  let givenUp = null;
  // A new session: a driver that gives none in time, with no session of its
  // own open, is replaced by a fresh one, once; then the engine gives up.
  const newSession = async (capabilities) => {
    if (givenUp) throw givenUp;
    let why = null;
    for (let attempt = 1; attempt <= 2; attempt++) {
      try {
        if (driver.failed) throw driver.failed;
        const before = windowsNow();
        const session = await request(driver, 'POST', '/session', capabilities, kDriverStartMs);
        driver.sessions++;
        return { session, before };
      } catch (e) {
        const late = e.name === 'TimeoutError';
        if (!late && !e.stalled) throw e;
        why = late ? new Error(`no session within ${kDriverStartMs / 1000} s: ${logTail(driver)}`) : e;
        // Pages of its own still open: they would go with it.
        if (driver.sessions > 0) throw new Error(`webkit: WebKitWebDriver gave ${why.message}`);
        if (driver.process) killDriver(driver);
        if (attempt === 1) driver = await startDriver().catch((failed) => ({ failed }));
      }
    }
    givenUp = new Error('webkit: WebKitWebDriver gave no session, twice (the second time a fresh driver): ' +
      why.message);
    throw givenUp;
  };
  const command = (method, what, body) => request(driver, method, what, body);
  const xdotool = (...args) => execFileSync('xdotool', args, { env }).toString().trim();
  const windowsNow = () => {
    try {
      return new Set(xdotool('search', '--onlyvisible', '--class', 'MiniBrowser').split('\n').filter(Boolean));
    } catch (e) {
      return new Set();
    }
  };
  const engine = {
    name: 'webkit',
    lacks: {
      touch: 'WebKitWebDriver has no touch screen to emulate',
      accessibility: 'WebDriver gives no accessibility tree',
      downloads: 'MiniBrowser asks where a download goes',
    },
    command,
    xdotool,
    async newPage() {
      const { session, before } = await newSession({
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {
          binary: firstThere(kMiniBrowser), args: ['--automation', '--autoplay-policy=allow'] } } },
      });
      // Its window: the one that came with the session.
      let window = null;
      for (let i = 0; i < 100 && !window; i++) {
        window = [...windowsNow()].find((w) => !before.has(w)) || null;
        if (!window) await sleep(50);
      }
      const page = new WebKitPage(engine, server, session.sessionId, window);
      await page.setViewport({ width: 1024, height: 768 });
      return page;
    },
    sessionClosed() {
      if (driver.sessions > 0) driver.sessions--;
    },
    async close() {
      if (driver.process) driver.process.kill();
      xvfb.kill();
    },
  };
  return engine;
}

// --- the checks -------------------------------------------------------------

// Runs named checks, each on a page of its own, and says which ones an
// engine cannot run: check(name, fn, { needs: ['touch'] }).
export function checker(engine) {
  const failures = [];
  const skipped = [];
  let passed = 0;
  // CHECKS=REGEX runs only the checks whose names match.
  const only = process.env.CHECKS ? new RegExp(process.env.CHECKS) : null;
  async function check(name, fn, { needs = [], open = true } = {}) {
    if (only && !only.test(name)) return;
    const lacking = needs.filter((n) => engine.lacks[n]);
    if (lacking.length) {
      skipped.push(name);
      console.log(`skip ${name}: ${engine.name}: ${lacking.map((n) => engine.lacks[n]).join('; ')}`);
      return;
    }
    let page = null;
    try {
      if (open) page = await engine.newPage();
      await fn(page);
      if (page) assert.deepEqual(await page.errors(), [], 'errors in the page');
      console.log(`ok   ${name}`);
      passed++;
    } catch (e) {
      failures.push(name);
      console.log(`FAIL ${name}: ${e.stack || e}`);
      if (page && check.onFailure) await check.onFailure(page).catch(() => {});
    } finally {
      if (page) await page.close();
    }
  }
  check.done = () => {
    console.log(`${engine.name}: ${passed} passed, ${failures.length} failed, ${skipped.length} skipped`);
    return failures.length ? 1 : 0;
  };
  return check;
}
