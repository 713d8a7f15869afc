// The picture: the frames the program hands over (kobrixPage.draw), on the
// canvas at the browser's next repaint with sharp scaling, and the
// screenshot of the picture at its own size.
import { page, say, virtualClock } from './controls.js';
import { pacingDrawn } from './pacing.js';

export const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });
// The frame at the mode's own size; the canvas holds it in whole multiples.
const picture = document.createElement('canvas');
const pictureContext = picture.getContext('2d', { alpha: false });

// Whole multiples by nearest neighbour keep every pixel crisp; the browser
// scales the rest of the way to the 4:3 box smoothly. Where each pixel
// spans kOwnSize device pixels or more, the canvas holds the picture at its
// own size and the compositor scales it by nearest neighbour (a pixel one
// device pixel wider than its neighbour does not show at that size): a
// small canvas costs far less to hand to the screen at each change.
const kOwnSize = 3;
// The canvas's box in CSS pixels, as the last layout left it: read where the
// box changes (startDrawing), not at each frame, where it can make the
// browser lay the page out.
let box = null;
let ownSize = null;
// The part of the picture to put on the canvas, [x0, x1) x [y0, y1): all of it unless said.
function blit(part) {
  if (!picture.width) return;
  if (!box) box = canvas.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  const sx = (box.width * ratio) / picture.width;
  const sy = (box.height * ratio) / picture.height;
  const own = sx >= kOwnSize && sy >= kOwnSize;
  const kx = own ? 1 : Math.max(1, Math.floor(sx));
  const ky = own ? 1 : Math.max(1, Math.floor(sy));
  if (canvas.width !== picture.width * kx || canvas.height !== picture.height * ky) {
    canvas.width = picture.width * kx;
    canvas.height = picture.height * ky;
    part = null;
  }
  if (own !== ownSize) {
    ownSize = own;
    canvas.classList.toggle('own-size', own);
  }
  context.imageSmoothingEnabled = false;
  const { x0, y0, x1, y1 } = part || { x0: 0, y0: 0, x1: picture.width, y1: picture.height };
  if (x0 < x1 && y0 < y1) {
    context.drawImage(picture, x0, y0, x1 - x0, y1 - y0, x0 * kx, y0 * ky, (x1 - x0) * kx, (y1 - y0) * ky);
  }
}

// The program's picture (RGBA at address at in its memory) goes on the
// canvas at the browser's next repaint: the show presents at 70 Hz, a
// display shows 60, and frames between two repaints would never be seen.
let pending = null;

// The frame waiting for the repaint, on the canvas now.
export function drawPending() {
  const f = pending;
  pending = null;
  if (!f) return;
  if (picture.width !== f.width || picture.height !== f.height) {
    picture.width = f.width;
    picture.height = f.height;
    f.part = { x0: 0, y0: 0, x1: f.width, y1: f.height };
  }
  const { x0, y0, x1, y1 } = f.part;
  const rgba = new Uint8ClampedArray(Module.HEAPU8.buffer, f.at, f.width * f.height * 4);
  if (x0 < x1 && y0 < y1) {
    pictureContext.putImageData(new ImageData(rgba, f.width, f.height), 0, 0, x0, y0, x1 - x0, y1 - y0);
  }
  blit(f.part);
  pacingDrawn(f.frame);
  page.drawnFrame = f.frame;
  const wasText = page.mode === 0;
  page.mode = f.mode;
  // The menu's answers follow the text screen.
  if ((f.mode === 0 || wasText) && page.textShown) page.textShown();
  if (!page.firstPictureMs) {
    for (let i = 0; i < rgba.length; i += 4) {
      if (rgba[i] | rgba[i + 1] | rgba[i + 2]) {
        page.firstPictureMs = performance.now();
        break;
      }
    }
  }
}

// The canvas black, and the frame waiting for the repaint dropped.
export function blankCanvas() {
  pending = null;
  context.fillRect(0, 0, canvas.width, canvas.height);
}

page.draw = function (at, width, height, frame, mode, x0, y0, x1, y1) {
  page.frame = frame;
  const first = !pending;
  // What changed since the canvas's picture: this frame's part and those of
  // the frames before it that never reached the canvas.
  let part = { x0, y0, x1, y1 };
  const before = pending && pending.part;
  if (before && before.x0 < before.x1 && before.y0 < before.y1) {
    part = x0 < x1 && y0 < y1
      ? { x0: Math.min(x0, before.x0), y0: Math.min(y0, before.y0), x1: Math.max(x1, before.x1), y1: Math.max(y1, before.y1) }
      : before;
  }
  pending = { at, width, height, frame, mode, part };
  // A virtual run's frame is the one asked for: on the canvas at once.
  if (virtualClock) {
    drawPending();
  } else if (first) {
    requestAnimationFrame(drawPending);
  }
};

// The canvas follows its box's size.
export function startDrawing() {
  new ResizeObserver(() => {
    box = canvas.getBoundingClientRect();
    blit();
  }).observe(canvas);
}

// The picture at its own size, as the window's Ctrl+F5 writes it.
let screenshots = 0;
export function screenshot() {
  if (!picture.width) return;
  const name = 'kobrix-' + String(screenshots++).padStart(4, '0') + '.png';
  const frame = page.drawnFrame;
  picture.toBlob((blob) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    say('Screenshot ' + name + ' (frame ' + frame + ').');
  }, 'image/png');
}
