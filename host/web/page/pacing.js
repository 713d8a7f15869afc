// The pacing readout (F2, as in the window): how well the frames keep the
// show's retraces, over the picture's top right corner, its figures made
// anew about once a second by the program (host/web/pacing.*, the window's
// own figures). A browser does not tell a page the display's refresh rate:
// the readout estimates it from the page's repaints and says so.
const kTextBytes = 512;
let shown = false;
let timer = 0;
let text = 0; // the program's buffer for the lines

function repaint(at) {
  if (!shown) return;
  Module._kobrix_web_pacing_repaint(at);
  requestAnimationFrame(repaint);
}

function showFigures() {
  if (!text) text = Module._malloc(kTextBytes);
  const n = Module._kobrix_web_pacing_text(performance.now(), text, kTextBytes);
  document.getElementById('pacing').textContent = new TextDecoder().decode(Module.HEAPU8.subarray(text, text + n));
}

export function togglePacing() {
  shown = !shown;
  Module._kobrix_web_pacing_show(shown ? 1 : 0);
  clearInterval(timer);
  if (shown) {
    showFigures();
    timer = setInterval(showFigures, 1000);
    requestAnimationFrame(repaint);
  } else {
    document.getElementById('pacing').textContent = '';
  }
}

// The frame is on the canvas now (canvas.js).
export function pacingDrawn(frame) {
  if (shown) Module._kobrix_web_pacing_drawn(frame, performance.now());
}
