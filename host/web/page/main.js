// The page around the show: loads the program first and shows the menu at
// once while the data set downloads, draws the frames the program hands over
// with sharp scaling, passes keys, taps and clicks on, plays the music
// through WebAudio, rests while hidden, and says plainly what went wrong.
//
// Its modules, each of one role: controls.js (the page's state, its address,
// controls and messages), loading.js (the program, the data set, the
// visitor's own files, offline), canvas.js (the picture), sound.js (the
// music), input.js (keys, taps and the touch strip), run.js (the runs).
// This one wires them, once the browser and the address will do.
import { canvas, startDrawing } from './canvas.js';
import { fail, page, readAddress, takeControls } from './controls.js';
import { takeInput } from './input.js';
import { isProgramReady, loadProgram, useOwnFiles } from './loading.js';
import { startRun, stopRun } from './run.js';

function main() {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser has no WebAssembly, which the show needs: try a current browser.');
    return;
  }
  if (!readAddress()) return;
  startDrawing();
  // The show has the keys from the start, as the window has them.
  canvas.focus({ preventScroll: true });
  takeInput(startRun);
  takeControls(async (list) => {
    if ((await useOwnFiles(list)) && isProgramReady()) startRun();
  });
  loadProgram(stopRun).then(() => {
    if (page.state === 'loading') startRun();
  }, (e) => fail(e.message));
}

main();
