// The WebAssembly build of the headless program under Node.js gives the
// native program's trace, output and frame dumps, byte for byte, on both
// paths of the show and with a data set's own report script.
// Usage: node node_trace_test.mjs KOBRIX_NODE_JS NATIVE_KOBRIX DATA_DIR
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { skip } from './web_testing.mjs';

const [wasmProgram, kobrix, data] = process.argv.slice(2);
if (!fs.existsSync(wasmProgram)) skip(`no ${wasmProgram} (scripts/web builds it)`);

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kobrix-node-trace-'));
// The demo set with a report script of its own, and with one the show refuses.
const ownSet = (name, script) => {
  const set = path.join(dir, name);
  fs.mkdirSync(set);
  for (const f of fs.readdirSync(data).filter((f) => /^KOBRIX0[1-9]\.RVX$/.test(f))) {
    fs.copyFileSync(path.join(data, f), path.join(set, f));
  }
  fs.writeFileSync(path.join(set, 'REPORT.TXT'), script);
  return set;
};
const own = ownSet('own', '[animations 2 3; photo 77; box 6 at 50, 120] ours\nOUR OWN REPORT\n\n' +
  '[photo 0; box 43 at 60, 60]\nTWO SCENES\nAND NO MORE.\n');
const refused = ownSet('refused', '[photo 1; box 6 at 50, 120]\nA_B\n');
const cases = [
  // The 640x480 path to its end, a caption skipped on the way; the 320x200
  // path with the menu's keys in its time and the captions reading a clock
  // that passes midnight; a script that runs dry in the menu.
  { what: 'the 640x480 path', args: ['--keys', '2,1,3,x@200,y@460'], lines: 20000 },
  { what: 'the 320x200 path', args: ['--keys', '1@0.5,2@1,2@1.5,Esc@30', '--clock', '23:59:58.50'], lines: 20000,
    dumps: '40,1500,20000' },
  { what: 'a key script that runs dry', args: ['--keys', '3,1'], lines: 2 },
  { what: 'no data files', data: os.tmpdir() + '/kobrix-no-such-set', args: ['--keys', '2,2,1'], lines: 2 },
  { what: 'a REPORT.TXT of its own', data: own, args: ['--keys', '2,2,1'], lines: 2000, dumps: '1000,1500,2000' },
  { what: 'a REPORT.TXT the show refuses', data: refused, args: ['--keys', '2,2,1'], lines: 0 },
];
// Messages that name the user's data directory: the WebAssembly program's
// home is emscripten's, so the native one gets the same.
const home = { ...process.env, HOME: '/home/web_user' };
delete home.XDG_DATA_HOME;
let failed = 0;
try {
  for (const c of cases) {
    const run = (program, prefix, name) => {
      const file = path.join(dir, name + '.txt');
      const dumps = path.join(dir, name);
      fs.rmSync(file, { force: true });
      fs.rmSync(dumps, { recursive: true, force: true });
      const r = spawnSync(prefix ? process.execPath : program,
        [...(prefix ? [program] : []), '--headless', '--data', c.data ?? data, '--trace', file, ...c.args,
          ...(c.dumps ? ['--dump', dumps, '--dump-frames', c.dumps] : [])],
        { encoding: 'utf8', env: home });
      const frames = c.dumps ? fs.readdirSync(dumps).sort().map((f) => fs.readFileSync(path.join(dumps, f))) : [];
      // A run refused at its start writes no trace.
      const trace = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
      return { code: r.status, stdout: r.stdout, stderr: r.stderr, trace, frames };
    };
    try {
      const native = run(kobrix, false, 'native');
      const wasm = run(wasmProgram, true, 'wasm');
      assert.ok(native.trace.split('\n').length > c.lines, 'a trace of the run');
      assert.equal(wasm.code, native.code);
      assert.equal(wasm.stdout, native.stdout);
      assert.equal(wasm.stderr, native.stderr);
      assert.ok(wasm.trace === native.trace, 'the traces differ');
      // PNG pictures, and the text screen's characters beside its picture.
      assert.equal(wasm.frames.length, native.frames.length);
      assert.ok(!c.dumps || native.frames.length >= 3, 'frames dumped');
      wasm.frames.forEach((f, i) => assert.ok(f.equals(native.frames[i]), `dumped file ${i} differs`));
      console.log(`ok   ${c.what}: ${native.trace.split('\n').length - 1} lines, exit ${native.code}`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${c.what}: ${e.message}`);
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
