// What the page's tests and benchmark share: a static server for build/web on
// 127.0.0.1, Debian's chromium through puppeteer-core, the native program.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

// ctest takes this exit code as a skipped test.
export const kSkip = 77;

export function skip(why) {
  console.log('SKIPPED: ' + why);
  process.exit(kSkip);
}

export function findChromium() {
  for (const p of ['/usr/bin/chromium', '/usr/bin/chromium-browser']) {
    if (fs.existsSync(p)) return p;
  }
  return null;
}

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// What every page a test opens runs before its own scripts: its uncaught
// errors and rejections are kept for the test to read.
const kErrorKeeper = `window.kobrixTestErrors = [];
addEventListener('error', (e) => window.kobrixTestErrors.push(String(e.message)));
addEventListener('unhandledrejection', (e) => window.kobrixTestErrors.push(String(e.reason && e.reason.message || e.reason)));`;

// Sends body in pieces at the slot's link speed, shared by all its responses,
// after its round trip.
function sendThrottled(res, body, link) {
  const piece = 16384;
  const bytesPerMs = link.bitsPerSecond / 8000;
  let at = 0;
  const next = () => {
    if (at >= body.length || res.destroyed) {
      res.end();
      return;
    }
    const n = Math.min(piece, body.length - at);
    const now = Date.now();
    link.free = Math.max(now, link.free) + n / bytesPerMs;
    const chunk = body.subarray(at, at + n);
    at += n;
    setTimeout(() => res.write(chunk, next), link.free - now);
  };
  setTimeout(next, link.latencyMs || 0);
}

// Serves dir as static files, each mounts[prefix] directory under /prefix/,
// and each routes[path] by its own handler(req, res); resolves to { url,
// close, setDown, newSlot, dropSlot }. setDown(true) drops every request
// unanswered, as with no network, for the page and its service worker
// alike, until setDown(false). A slot (newSlot()) serves the same under
// /_page/N/, with its scripts run in each HTML page before the page's own
// and, when it has a link, at that link's speed.
export function serve(dir, mounts = {}, routes = {}) {
  const root = path.resolve(dir);
  let down = false;
  const slots = new Map();
  let slotCount = 0;
  const server = http.createServer((req, res) => {
    if (down) {
      req.socket.destroy();
      return;
    }
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const inSlot = /^\/_page\/([0-9]+)(\/.*)$/.exec(name);
    const slot = inSlot ? slots.get(inSlot[1]) : null;
    if (inSlot) name = inSlot[2];
    const send = (status, headers, body) => {
      if (slot && /^text\/html/.test(headers['Content-Type'] || '') && status === 200) {
        const scripts = `<script>${[kErrorKeeper, ...slot.scripts].join('\n')}</script>`;
        body = Buffer.from(body.toString('utf8').replace(/<head>/i, (h) => h + scripts));
        headers = { ...headers, 'Content-Length': body.length };
      }
      res.writeHead(status, headers);
      if (req.method === 'HEAD') res.end();
      else if (slot && slot.link) sendThrottled(res, body, slot.link);
      else res.end(body);
    };
    if (routes[name]) {
      routes[name](req, res);
      return;
    }
    let base = root;
    for (const [prefix, where] of Object.entries(mounts)) {
      if (name.startsWith(`/${prefix}/`)) {
        base = path.resolve(where);
        name = name.slice(prefix.length + 1);
      }
    }
    let file = path.join(base, name);
    if (!file.startsWith(base)) file = base + '/-';
    if (name.endsWith('/')) file = path.join(file, 'index.html');
    // A slot that serves compressed sends the build's .br or .gz copy where
    // the browser takes it, as docs/web.md has servers do.
    const accepted = req.headers['accept-encoding'] || '';
    const coding = slot && slot.compressed ? ['br', 'gzip'].find((c) => accepted.includes(c) &&
      fs.existsSync(file + (c === 'br' ? '.br' : '.gz'))) : null;
    const type = kTypes[path.extname(file)] || 'application/octet-stream';
    if (coding) {
      fs.readFile(file + (coding === 'br' ? '.br' : '.gz'), (err, data) => send(200, { 'Content-Type': type,
        'Content-Encoding': coding, 'Content-Length': data.length, Vary: 'Accept-Encoding' }, data));
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        send(404, { 'Content-Type': 'text/plain' }, Buffer.from('not found'));
        return;
      }
      // As python3 -m http.server does, the length for HEAD too.
      send(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream', 'Content-Length': data.length },
        data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        setDown: (on) => {
          down = on;
          if (on) server.closeAllConnections();
        },
        newSlot: () => {
          const id = String(++slotCount);
          const slot = { id, prefix: `_page/${id}/`, scripts: [], link: null, compressed: false };
          slots.set(id, slot);
          return slot;
        },
        dropSlot: (slot) => slots.delete(slot.id),
        close: () => {
          server.closeAllConnections();
          return new Promise((r) => server.close(r));
        },
      });
    });
  });
}

// Debian's chromium, headless, with a fresh profile that is removed on close.
export async function launchChromium(executablePath) {
  let puppeteer;
  try {
    puppeteer = (await import('puppeteer-core')).default;
  } catch (e) {
    skip('puppeteer-core is not installed (npm ci in tests/web)');
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kobrix-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, ignoreDefaultArgs: true, args, pipe: true });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// The frame the native headless program dumps, as RGB bytes with its size.
export function nativeFrame(kobrix, data, keys, frame, extra = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kobrix-frame-'));
  try {
    spawnSync(kobrix, ['--headless', '--data', data, '--keys', keys, '--dump', dir, '--dump-frames', String(frame),
      ...extra], { stdio: 'ignore' });
    return readPng(path.join(dir, `frame-${String(frame).padStart(6, '0')}.png`));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The PNG files the program writes (8-bit RGB, or 8-bit indices into a
// palette) and browsers save (8-bit RGBA, its alpha dropped), as { width, height, rgb }.
export function readPng(file) {
  const bytes = fs.readFileSync(file);
  let width = 0, height = 0, type = 0, palette = null;
  const idat = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const chunk = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (chunk === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || ![2, 3, 6].includes(type) || body[12] !== 0) {
        throw new Error(file + ': neither 8-bit RGB, RGBA nor 8-bit indexed, plain');
      }
    }
    if (chunk === 'PLTE') palette = body;
    if (chunk === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const bpp = { 2: 3, 3: 1, 6: 4 }[type];
  const stride = width * bpp;
  const lines = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? lines[y * stride + x - bpp] : 0;
      const b = y > 0 ? lines[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? lines[(y - 1) * stride + x - bpp] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      lines[y * stride + x] = (line[x] + predictor) & 255;
    }
  }
  if (type === 2) return { width, height, rgb: lines };
  if (type === 6) {
    const rgb = Buffer.alloc(width * height * 3);
    for (let i = 0; i < width * height; i++) lines.copy(rgb, 3 * i, 4 * i, 4 * i + 3);
    return { width, height, rgb };
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; i++) palette.copy(rgb, 3 * i, 3 * lines[i], 3 * lines[i] + 3);
  return { width, height, rgb };
}

// Waits until fn() in the page is truthy; returns its value.
export async function waitInPage(page, fn, arg, timeoutMs = 20000) {
  const handle = await page.waitForFunction(fn, { timeout: timeoutMs, polling: 20 }, arg);
  return handle.jsonValue();
}

export async function pageState(page) {
  return page.evaluate(() => ({ ...window.kobrixPage, audio: undefined, gain: undefined }));
}
