// The page's address, as a property: random and hostile query strings
// (repeated names, empty values, unicode, percent-escapes, very long values,
// names the page does not take) never make its parsing throw, every name it
// does not take is named in its notes, a bad value is named in its one error,
// and every value the program gets is its own argument word, whole.
// Runs in node with no browser: what controls.js reads of the page at its
// start is stubbed. usage: node params_property_test.mjs
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const element = () => ({ hidden: false, textContent: '', className: '', addEventListener() {} });
const stubs = {
  location: { search: '' },
  navigator: { maxTouchPoints: 0 },
  matchMedia: () => ({ matches: false }),
  document: {
    title: 'kobrix',
    body: { classList: { toggle() {}, add() {}, remove() {} } },
    documentElement: element(),
    getElementById: element,
    addEventListener() {},
  },
};
for (const [name, value] of Object.entries(stubs)) {
  Object.defineProperty(globalThis, name, { value, configurable: true, writable: true });
}
globalThis.window = globalThis;

const here = path.dirname(fileURLToPath(import.meta.url));
const controls = path.join(here, '..', '..', 'host', 'web', 'page', 'controls.js');
const { checkParams, kParams, programArguments } = await import(pathToFileURL(controls).href);

// The names the page documents, and those only a virtual-clock run takes.
const kNames = ['data', 'clock', 'keys', 'speed', 'video', 'mood', 't', 'scene', 'frame', 'time', 'novesa',
  'interpolation'];
const kVirtualOnly = ['frame', 'time'];
assert.deepEqual(Object.keys(kParams).sort(), [...kNames].sort(), 'the page takes the parameters it documents');

// A small seeded generator, so that a failure comes back the same.
let seed = Number(process.env.KOBRIX_SEED ?? 20270104) >>> 0;
const random = () => {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const pick = (list) => list[Math.floor(random() * list.length)];
const int = (n) => Math.floor(random() * n);

// Pieces of values: good ones, option look-alikes, separators, escapes
// (valid, broken and of UTF-8), unicode of every plane, long runs.
const kPieces = [
  '', '1', '2,2,1', '95', '95.5', '0', '12', 'virtual', 'VIRTUAL', 'sinc', 'linear', '23:59:59.99', 'x@2.5', '@',
  '--headless', '--data', '-h', '--keys=1', ' ', '+', '=', '&', '?', '#', ';', ',', '\t', '\n', '"', "'", '<b>',
  '%', '%2', '%zz', '%20', '%26', '%3D', '%3F', '%2B', '%C3%A9', '%E2%80%A8', '%F0%9F%90%8D', '%ED%A0%80',
  '%FF', 'é', '\u2028', '\u{1F40D}', '\uFFFD', '٣', '１２', 'scene:3', '1e3', '-1', '0x10', '99999999',
];
const value = () => {
  if (random() < 0.05) return pick(['a', '9', '%41', '\u{1F40D}']).repeat(1 + int(5000));
  let v = '';
  for (let n = int(4); n > 0; --n) v += pick(kPieces);
  return v;
};
const name = () =>
  random() < 0.8 ? pick(kNames) : pick(['', 'Data', 'KEYS', 'x', 'clock ', '%6Beys', 'scène', '__proto__',
    'constructor', 'toString', 'hasOwnProperty', 'data[]', '\u{1F40D}', 'a'.repeat(300)]);
const query = () => {
  const parts = [];
  for (let n = int(7); n > 0; --n) {
    const r = random();
    parts.push(r < 0.1 ? name() : r < 0.15 ? '=' + value() : r < 0.2 ? '' : name() + '=' + value());
  }
  return (random() < 0.9 ? '?' : '') + parts.join(random() < 0.9 ? '&' : pick(['&&', ';', '&amp;']));
};

// The words as the program receives them: C strings in UTF-8.
const programWords = (args) => args.map((w) => new TextDecoder().decode(new TextEncoder().encode(w)));

let cases = 0;
const check = (search) => {
  const params = new URLSearchParams(search);
  let result;
  let args;
  assert.doesNotThrow(() => {
    result = checkParams(params);
    args = programArguments(params);
  }, search);
  const { notes, error } = result;
  const virtual = params.get('clock') === 'virtual';
  const context = `query ${JSON.stringify(search.slice(0, 200))}`;

  // What it does not take is named; a bad value ends the reading there, named.
  const pairs = [...params];
  let ignored = 0;
  for (const [n, v] of pairs) {
    if (!Object.hasOwn(kParams, n)) {
      assert.ok(notes.some((t) => t.startsWith(`?${n}= is not one of the page's parameters`)), `${context}: ${n}`);
      ++ignored;
    } else if (kVirtualOnly.includes(n) && !virtual) {
      assert.ok(notes.some((t) => t === `?${n}= is for ?clock=virtual runs: ignored.`), `${context}: ${n}`);
      ++ignored;
    } else if (kParams[n].check && kParams[n].check(v) !== true) {
      assert.equal(error, `?${n}=${v.slice(0, 40)} ${kParams[n].check(v)}.`, context);
      break;
    }
  }
  assert.equal(notes.length, ignored, `${context}: one note per name ignored`);
  if (error === null) {
    for (const [n, v] of pairs) {
      if (Object.hasOwn(kParams, n) && kParams[n].check && !(kVirtualOnly.includes(n) && !virtual)) {
        assert.equal(kParams[n].check(v), true, `${context}: ${n}=${v} taken`);
      }
    }
  }

  // The options in their order, each value its own word, whole.
  const expected = ['--data', '/data'];
  if (virtual) expected.push('--headless');
  const start = params.has('scene') ? 'scene:' + params.get('scene') : params.get('t') || '';
  // The menu's answers by name stand for the usual ones a start point needs.
  const named = ['speed', 'video', 'mood'].filter((n) => params.has(n));
  const keys = start !== '' && !params.get('keys') && named.length === 0 ? '2,2,1' : params.get('keys');
  if (keys !== null) expected.push('--keys', keys);
  for (const n of named) expected.push('--' + n, params.get(n));
  if (start) expected.push('--start-at', start);
  if (virtual && params.has('time')) expected.push('--clock', params.get('time'));
  if (params.has('novesa')) expected.push('--no-vesa');
  if (params.has('interpolation')) expected.push('--interpolation', params.get('interpolation'));
  assert.deepEqual(args, expected, context);
  assert.ok(args.every((w) => typeof w === 'string'), context);
  // What the program reads is what the page meant, word for word: the
  // address decodes to well-formed text, which UTF-8 carries whole. (A value
  // with %00 in it would end its C string there: the pieces hold none.)
  assert.deepEqual(programWords(args), args, context);
  ++cases;
};

// Cases worth naming, then many random ones.
for (const search of [
  '', '?', '?&&&', '?=', '?=x', '?keys', '?keys=', '?keys=&keys=1', '?keys=1&keys=--headless',
  '?keys=--data%20/etc&interpolation=--headless', '?t=95&scene=3', '?t=', '?t=95.5.5', '?scene=0', '?scene=%31',
  '?t=95&speed=2', '?speed=2&video=--headless&mood=', '?mood=1&speed=2&mood=3',
  '?frame=3', '?clock=virtual&frame=3&frame=x', '?clock=virtual&time=--clock', '?time=12:00', '?novesa=no',
  '?__proto__=1', '?constructor=1&toString=2', '?data=%2Fsets%2Fmine%2F', '?keys=' + 'a'.repeat(100000),
  '?keys=%F0%9F%90%8D%ED%A0%80%FF', '?interpolation=sinc&interpolation=linear', '?keys=1+2', '?keys=1%2B2',
  '?%6Beys=1', '?KEYS=1', '?keys=\u2028', '#keys=1', '?clock=Virtual&frame=1',
]) {
  check(search);
}
const kRandomCases = 20000;
for (let i = 0; i < kRandomCases; ++i) check(query());
console.log(`params property: ${cases} query strings checked`);
