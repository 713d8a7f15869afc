// The page around the show: loads the program first and shows the menu at
// once while the data set downloads, draws the frames the program hands over
// with sharp scaling, passes keys, taps and clicks on, plays the music
// through WebAudio, rests while hidden, and says plainly what went wrong.
//
// The address may ask for (kParams below, the one list of them):
//   ?data=URL            a data set on this site (default: data/ beside the page)
//   ?clock=virtual       the headless run's virtual clock (no waiting, no keyboard)
//   &keys=SCRIPT         its keys, as kobrix --keys takes them (also the menu's
//                        answers for ?t= and ?scene=; default 2,2,1)
//   ?t=SECONDS, ?scene=N start there, as kobrix --start-at (a virtual run
//                        stops there, as on &frame=)
//   &frame=N             stop on frame N and leave it on the canvas
//   &time=HH:MM:SS[.cc]  its time of day; &novesa: an adapter without 640x480
//   &interpolation=NAME  the music's resampling, as kobrix --interpolation
'use strict';

(function () {
  // The data files, in the order the show first reads them (the report's
  // script, checked before the menu; the opening pictures, the music, the
  // background, then the scenes): one place for the list. An optional file
  // may be missing from a set. The names are the program's (assets/data_files.h);
  // tests/web/page_files_test.cpp holds the two lists to each other.
  const kDataFiles = [
    { name: 'REPORT.TXT', optional: true }, { name: 'KOBRIX09.RVX' }, { name: 'KOBRIX03.RVX' }, { name: 'KOBRIX07.RVX' }, { name: 'KOBRIX06.RVX' },
    { name: 'KOBRIX05.RVX' }, { name: 'KOBRIX04.RVX' }, { name: 'KOBRIX08.RVX' }, { name: 'KOBRIX02.RVX' },
    { name: 'KOBRIX01.RVX' },
  ];
  const kRequired = kDataFiles.filter((f) => !f.optional).map((f) => f.name).sort();
  const kNineFiles = 'all nine files KOBRIX01.RVX to KOBRIX09.RVX';
  // Downloads at once: the first files the show reads arrive early, and the link stays busy.
  const kParallelDownloads = 2;
  // More than any data set needs, and what a page can hold without trouble.
  const kLargestFile = 256 * 1024 * 1024;

  // The page's parameters: what each takes, and which need the virtual clock.
  const kParams = {
    data: {},
    clock: { check: (v) => v === 'virtual' || "takes only 'virtual'" },
    keys: {},
    t: { check: (v) => /^[0-9]{1,7}(\.[0-9]{1,6})?$/.test(v) || 'takes seconds of the show (95 or 95.5)' },
    scene: { check: (v) => /^[1-9][0-9]{0,3}$/.test(v) || 'takes a scene number (1, 2, …)' },
    frame: { virtual: true, check: (v) => /^[0-9]{1,15}$/.test(v) || 'takes a whole number of frames (0, 1, 2, …)' },
    time: { virtual: true },
    novesa: {},
    interpolation: {},
  };

  const params = new URLSearchParams(location.search);
  const virtualClock = params.get('clock') === 'virtual';
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const message = document.getElementById('message');
  const progress = document.getElementById('progress');
  const touch = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  document.body.classList.toggle('touch', touch);
  // The frame at the mode's own size; the canvas holds it in whole multiples.
  const picture = document.createElement('canvas');
  const pictureContext = picture.getContext('2d', { alpha: false });

  const page = (window.kobrixPage = {
    state: 'loading', // loading, running, ended, error
    frame: -1, // the last frame the show presented
    drawnFrame: -1, // the frame on the canvas
    mode: -1, // 0 text, 1 320x200, 2 640x480
    code: null,
    startedMs: 0,
    firstPictureMs: 0, // when something first showed on the canvas
    dataMs: 0, // when the data set had arrived whole
    audio: null,
    audioPeak: 0, // the loudest sample the output has played
    paused: false,
  });

  function say(text, error) {
    message.textContent = text;
    message.className = error ? 'error' : '';
    if (error) page.error = text;
  }

  function fail(text) {
    page.state = 'error';
    say(text, true);
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser has no WebAssembly, which the show needs: try a current browser.');
    return;
  }

  // --- the address ---------------------------------------------------------

  // A bad value stops the page with its name; a parameter the page does not
  // take, or one that needs the virtual clock, is named and ignored.
  const notes = [];
  for (const [name, value] of params) {
    const p = kParams[name];
    if (!p) {
      notes.push(`?${name}= is not one of the page's parameters (${Object.keys(kParams).join(', ')}): ignored.`);
    } else if (p.virtual && !virtualClock) {
      notes.push(`?${name}= is for ?clock=virtual runs: ignored.`);
    } else if (p.check && p.check(value) !== true) {
      fail(`?${name}=${value.slice(0, 40)} ${p.check(value)}.`);
      return;
    }
  }
  const note = notes.length ? notes.join(' ') + ' ' : '';

  // --- the picture ---------------------------------------------------------

  // Whole multiples by nearest neighbour keep every pixel crisp; the browser
  // scales the rest of the way to the 4:3 box smoothly. Where each pixel
  // spans kOwnSize device pixels or more, the canvas holds the picture at its
  // own size and the compositor scales it by nearest neighbour (a pixel one
  // device pixel wider than its neighbour does not show at that size): a
  // small canvas costs far less to hand to the screen at each change.
  const kOwnSize = 3;
  // The part of the picture to put on the canvas, [x0, x1) x [y0, y1): all of it unless said.
  function blit(part) {
    if (!picture.width) return;
    const box = canvas.getBoundingClientRect();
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
    canvas.classList.toggle('own-size', own);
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

  function drawPending() {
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
    page.drawnFrame = f.frame;
    page.mode = f.mode;
    if (!page.firstPictureMs) {
      for (let i = 0; i < rgba.length; i += 4) {
        if (rgba[i] | rgba[i + 1] | rgba[i + 2]) {
          page.firstPictureMs = performance.now();
          break;
        }
      }
    }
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

  new ResizeObserver(() => blit()).observe(canvas);

  // The picture alone fills the screen; on a touch screen the strip comes
  // along, as there are no keys to take its place.
  function toggleFullscreen() {
    const target = touch ? document.documentElement : document.getElementById('stage');
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (target.requestFullscreen) {
      target.requestFullscreen().catch(() => {});
    }
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

  // --- the sound -----------------------------------------------------------

  // The music the program renders ahead between its waits
  // (kobrixPage.audioRoom / audioPush), in pieces of planar stereo (the left
  // samples, then the right): nothing calls into the program while it
  // sleeps. It goes to an AudioWorklet on the audio thread; where a browser
  // has none, to a ScriptProcessor on this one.
  const kAhead = 0.15; // seconds of music held ahead of the output
  let output = null; // { push(piece), flush(), filled() }

  // The worklet's side, run in the audio thread: plays the pieces it is
  // posted, block copies only, and tells a few times a second while it
  // plays how far it got.
  function audioWorkletMain() {
    registerProcessor('kobrix-output', class extends AudioWorkletProcessor {
      constructor() {
        super();
        this.pieces = [];
        this.at = 0; // frames of the first piece played
        this.played = 0;
        this.told = 0;
        this.toldAt = 0;
        this.generation = 0;
        this.port.onmessage = (e) => {
          if (e.data.flush) {
            this.pieces = [];
            this.at = this.played = this.told = 0;
            this.generation = e.data.flush;
          } else {
            this.pieces.push(e.data);
          }
        };
      }

      process(inputs, outputs) {
        const left = outputs[0][0];
        const right = outputs[0][1] || left;
        let i = 0;
        while (i < left.length && this.pieces.length) {
          const piece = this.pieces[0];
          const frames = piece.length / 2;
          const n = Math.min(left.length - i, frames - this.at);
          left.set(piece.subarray(this.at, this.at + n), i);
          right.set(piece.subarray(frames + this.at, frames + this.at + n), i);
          i += n;
          this.at += n;
          this.played += n;
          if (this.at === frames) {
            this.pieces.shift();
            this.at = 0;
          }
        }
        left.fill(0, i);
        right.fill(0, i);
        if (this.played !== this.told && currentTime - this.toldAt >= 0.25) {
          this.port.postMessage({ played: this.played, time: currentTime, generation: this.generation });
          this.told = this.played;
          this.toldAt = currentTime;
        }
        return true;
      }
    });
  }

  async function workletOutput(audio, gain) {
    const source = `(${audioWorkletMain})();`;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    try {
      await audio.audioWorklet.addModule(url);
    } finally {
      URL.revokeObjectURL(url);
    }
    const node = new AudioWorkletNode(audio, 'kobrix-output',
      { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
    node.connect(gain);
    // Frames pushed since the last flush, and the worklet's last word on how
    // many it played: between its words the output plays on in real time.
    // A word from before the last flush counts no more.
    let pushed = 0;
    let generation = 0;
    let told = { played: 0, time: audio.currentTime };
    node.port.onmessage = (e) => {
      if (e.data.generation === generation) told = e.data;
    };
    return {
      kind: 'worklet',
      push(piece) {
        pushed += piece.length / 2;
        node.port.postMessage(piece, [piece.buffer]);
      },
      flush() {
        node.port.postMessage({ flush: ++generation });
        pushed = 0;
        told = { played: 0, time: audio.currentTime };
      },
      filled() {
        const played = told.played + (audio.currentTime - told.time) * audio.sampleRate;
        return Math.max(0, pushed - Math.min(pushed, played));
      },
    };
  }

  function scriptProcessorOutput(audio, gain) {
    const size = Math.round(audio.sampleRate * 0.5);
    const ring = { samples: new Float32Array(2 * size), read: 0, filled: 0 };
    const node = audio.createScriptProcessor(2048, 0, 2);
    node.onaudioprocess = (e) => {
      const left = e.outputBuffer.getChannelData(0);
      const right = e.outputBuffer.getChannelData(1);
      for (let i = 0; i < left.length; i++) {
        if (ring.filled > 0) {
          left[i] = ring.samples[2 * ring.read];
          right[i] = ring.samples[2 * ring.read + 1];
          ring.read = (ring.read + 1) % size;
          ring.filled--;
        } else {
          left[i] = right[i] = 0;
        }
      }
    };
    node.connect(gain);
    return {
      kind: 'script',
      push(piece) {
        const frames = piece.length / 2;
        for (let i = 0; i < frames && ring.filled < size; i++) {
          const w = (ring.read + ring.filled) % size;
          ring.samples[2 * w] = piece[i];
          ring.samples[2 * w + 1] = piece[frames + i];
          ring.filled++;
        }
      },
      flush() {
        ring.filled = 0;
      },
      filled: () => ring.filled,
    };
  }

  // Frames the output wants to hold kAhead seconds ahead, at its rate, in
  // pieces of at least kPiece seconds: each piece is a message to the audio
  // thread, and fewer cost less.
  const kPiece = 0.05;
  page.audioRoom = () => {
    if (!output || page.audio.state !== 'running') return 0;
    const room = Math.round(page.audio.sampleRate * kAhead - output.filled());
    return room >= page.audio.sampleRate * kPiece ? room : 0;
  };
  page.audioRate = () => (output ? page.audio.sampleRate : 0);
  // The program's planar piece (the left samples, then the right) and its
  // peak. audioPeak is what the output will play, after the volume: told by
  // the program rather than measured by an analyser node, which costs CPU at
  // every block.
  page.audioPush = (at, frames, peak) => {
    if (!output) return;
    const piece = Module.HEAPF32.slice(at >> 2, (at >> 2) + 2 * frames);
    page.audioPeak = Math.max(page.audioPeak, peak * page.gain.gain.value);
    output.push(piece);
  };
  // The music stops at once, not kAhead later.
  page.audioFlush = () => output && output.flush();

  // Browsers start audio only from a tap, a click or a key: the first one opens it.
  function startAudio() {
    if (page.audio || virtualClock) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      say('This browser has no WebAudio: the show runs without its music.', true);
      page.audio = 'none';
      return;
    }
    const audio = (page.audio = new Context());
    const gain = (page.gain = audio.createGain());
    gain.gain.value = muted ? 0 : volume / 100;
    gain.connect(audio.destination);
    const made = audio.audioWorklet && window.AudioWorkletNode
      ? workletOutput(audio, gain).catch(() => scriptProcessorOutput(audio, gain))
      : Promise.resolve(scriptProcessorOutput(audio, gain));
    made.then((o) => {
      output = o;
      page.audioPath = o.kind;
    });
    followPause();
  }

  // The output runs only while the show does: paused or hidden, it rests.
  function followPause() {
    const audio = page.audio;
    if (!audio || audio === 'none') return;
    const rest = page.paused || document.hidden || page.state !== 'running';
    if (rest && audio.state === 'running') audio.suspend();
    if (!rest && audio.state === 'suspended') audio.resume();
  }

  // --- the keys ------------------------------------------------------------

  // What kobrix_web_key says a key is: the numbers of WebKeyAction::Kind in
  // host/web/keys.h, and the two change together.
  const kKey = { nothing: 0, code: 1, fullscreen: 2, quit: 3, pause: 4, screenshot: 5, mute: 6, louder: 7, softer: 8,
    ahead: 9, back: 10, nextPart: 11, partBack: 12 };
  // Reload, fullscreen and the browser's tools stay the browser's, though the
  // show sees them too (as the window's would).
  const kBrowserKeys = new Set(['F5', 'F11', 'F12']);
  let volume = 100;
  let muted = false;
  let screenshots = 0;

  function setVolume(step, toggleMute) {
    if (toggleMute) {
      muted = !muted;
    } else {
      volume = Math.min(100, Math.max(0, volume + step));
      muted = false;
    }
    if (page.gain) page.gain.gain.value = muted ? 0 : volume / 100;
    page.volume = muted ? 0 : volume;
    say(muted ? 'Muted.' : 'Volume ' + volume + '%.');
  }

  // The picture at its own size, as the window's Ctrl+F5 writes it.
  function screenshot() {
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

  function showPaused() {
    page.paused = page.state === 'running' && Module._kobrix_web_paused() !== 0;
    document.getElementById('paused').hidden = !page.paused;
    followPause();
  }

  // A C string in the program's memory for the length of fn's call.
  function withCString(text, fn) {
    const bytes = new TextEncoder().encode(text);
    const at = Module._malloc(bytes.length + 1);
    Module.HEAPU8.set(bytes, at);
    Module.HEAPU8[at + bytes.length] = 0;
    try {
      return fn(at);
    } finally {
      Module._free(at);
    }
  }

  // A key for the program, from the keyboard or the touch strip: returns
  // whether it was the show's or the page's (and so not the browser's).
  // Called directly, not through ccall, so its answer is a number even while
  // the run sleeps.
  function pressKey(key, ctrl, alt, shift, repeat) {
    const what = withCString(key, (at) => Module._kobrix_web_key(at, ctrl ? 1 : 0, alt ? 1 : 0, shift ? 1 : 0));
    if (!repeat) {
      if (what === kKey.fullscreen) toggleFullscreen();
      if (what === kKey.screenshot) screenshot();
      if (what === kKey.mute) setVolume(0, true);
    }
    if (what === kKey.louder) setVolume(10, false);
    if (what === kKey.softer) setVolume(-10, false);
    showPaused();
    return what !== kKey.nothing && !(what === kKey.code && kBrowserKeys.has(key));
  }

  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement) return;
    startAudio();
    if (page.state === 'ended' && !virtualClock && !e.repeat && !kBrowserKeys.has(e.key)) {
      startRun();
      e.preventDefault();
      return;
    }
    if (page.state !== 'running' || virtualClock || e.metaKey) return;
    if (pressKey(e.key, e.ctrlKey, e.altKey, e.shiftKey, e.repeat)) e.preventDefault();
  });
  document.addEventListener('pointerdown', startAudio);

  // --- taps and clicks -----------------------------------------------------

  // On the menu, a tap on a line types that line's answer (the program reads
  // the row's text); in the show, a tap is a key, as the show takes any key.
  canvas.addEventListener('click', (e) => {
    if (virtualClock) return;
    if (page.state === 'ended') {
      startRun();
      return;
    }
    if (page.state !== 'running' || page.mode < 0) return;
    if (page.mode === 0) {
      const box = canvas.getBoundingClientRect();
      Module._kobrix_web_tap_row(Math.floor(((e.clientY - box.top) / box.height) * 25));
    } else {
      Module._kobrix_web_tap();
    }
    showPaused();
  });

  // The touch strip's buttons: the keys a phone lacks and the page's own,
  // each as the key that does it.
  const kStrip = [
    { label: 'Esc', key: 'Escape' },
    { label: 'Enter', key: 'Enter' },
    { label: 'Pause', key: 'Pause' },
    { label: 'Mute', key: 'm', ctrl: true },
    { label: 'Vol −', key: 'ArrowDown', ctrl: true },
    { label: 'Vol +', key: 'ArrowUp', ctrl: true },
    { label: '« Part', key: 'PageUp', ctrl: true },
    { label: '« 10 s', key: 'ArrowLeft', ctrl: true },
    { label: '10 s »', key: 'ArrowRight', ctrl: true },
    { label: 'Part »', key: 'PageDown', ctrl: true },
    { label: 'Fullscreen', run: toggleFullscreen },
  ];
  const strip = document.getElementById('strip');
  for (const b of kStrip) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = b.label;
    button.addEventListener('click', () => {
      if (b.run) {
        b.run();
      } else if (page.state === 'ended' && !virtualClock) {
        startRun();
      } else if (page.state === 'running' && !virtualClock) {
        pressKey(b.key, b.ctrl, false, false, false);
      }
    });
    strip.appendChild(button);
  }

  // --- a hidden page rests -------------------------------------------------

  // Hidden, the show pauses as Ctrl+P pauses it, and the run sleeps without a
  // wake-up; shown again, it goes on, unless the visitor had paused it.
  let pausedByHiding = false;
  function followVisibility() {
    if (page.state !== 'running' || virtualClock) return;
    if (document.hidden && !page.paused) {
      Module._kobrix_web_set_paused(1);
      pausedByHiding = true;
    } else if (!document.hidden && pausedByHiding) {
      Module._kobrix_web_set_paused(0);
      pausedByHiding = false;
    }
    showPaused();
  }
  document.addEventListener('visibilitychange', followVisibility);

  // --- the data ------------------------------------------------------------

  // The set in use: the files that have arrived whole, the ones still coming,
  // and what has come of each download.
  let dataSet = null;
  const waiters = []; // the run's waits for a file or a wake-up

  // Each waiter's check gives its answer, or undefined while there is none;
  // woken, a waiter without one gets its woken value.
  function settleWaiters(woken) {
    for (const w of waiters.splice(0)) {
      const result = w.check();
      if (result !== undefined) {
        w.resolve(result);
      } else if (woken) {
        w.resolve(w.woken);
      } else {
        waiters.push(w);
      }
    }
  }

  function wait(check, woken) {
    const now = check();
    return now !== undefined ? now : new Promise((resolve) => waiters.push({ check, resolve, woken }));
  }

  const baseName = (path) => path.split('/').pop();
  const isPending = (name) => dataSet && dataSet.pending.has(name);

  // For the program: 1 when it may open path (the file is there, or will not
  // come), 0 when woken for another reason.
  page.fileArrived = (path) => {
    const name = baseName(path);
    if (isPending(name)) {
      dataSet.waitingFor = name;
      showProgress();
    }
    return wait(() => (isPending(name) ? undefined : 1), 0);
  };
  // A data file's size once known (the server's word, or the file itself);
  // -1 for none, -2 when woken for another reason.
  page.fileSize = (path) => wait(() => {
    const name = baseName(path);
    const bytes = dataSet && dataSet.files[name];
    if (bytes) return bytes.length;
    const size = dataSet && dataSet.sizes && dataSet.sizes[name];
    if (isPending(name)) return size && size.total ? size.total : undefined;
    return -1;
  }, -2);
  page.untilWoken = () => wait(() => undefined, 0);
  page.sleepOrWake = (ms) => new Promise((resolve) => {
    const w = { check: () => undefined, woken: 0 };
    const timer = setTimeout(() => {
      const i = waiters.indexOf(w);
      if (i >= 0) waiters.splice(i, 1);
      resolve();
    }, ms);
    w.resolve = () => {
      clearTimeout(timer);
      resolve();
    };
    waiters.push(w);
  });
  page.wake = () => settleWaiters(true);

  const mb = (n) => (n / 1e6).toFixed(1);

  function showProgress() {
    const set = dataSet;
    if (!set || !set.pending.size) {
      progress.hidden = true;
      return;
    }
    let got = 0;
    let total = 0;
    for (const f of Object.values(set.sizes)) {
      got += f.got;
      total += f.total;
    }
    progress.hidden = false;
    progress.textContent = `Data ${mb(got)} of ${total ? mb(total) : '?'} MB`;
    if (set.waitingFor && set.pending.has(set.waitingFor) && page.state === 'running') {
      const f = set.sizes[set.waitingFor];
      say(`The show waits for ${set.waitingFor} (${mb(f ? f.got : 0)} of ${f && f.total ? mb(f.total) : '?'} MB)…`);
    }
  }

  function writeFile(name, bytes) {
    try {
      Module.FS.mkdir('/data');
    } catch (e) {
      // there already
    }
    // The program's file system keeps the page's bytes, without a copy.
    Module.FS.writeFile('/data/' + name, bytes, { canOwn: true });
  }

  // The set's files that are there into the program's /data, and no other.
  function writeDataSet(set) {
    for (const f of kDataFiles) {
      if (set.files[f.name]) {
        writeFile(f.name, set.files[f.name]);
      } else {
        try {
          Module.FS.unlink('/data/' + f.name);
        } catch (e) {
          // not there
        }
      }
    }
  }

  function arrived(set, name, bytes) {
    set.pending.delete(name);
    if (bytes) set.files[name] = bytes;
    if (set !== dataSet) return;
    if (bytes && programReady) writeFile(name, bytes);
    if (!set.pending.size && kRequired.every((n) => set.files[n])) {
      page.dataMs = performance.now();
      keepForOffline(set);
    }
    const waited = set.waitingFor === name;
    showProgress();
    settleWaiters(false);
    if (waited && page.state === 'running') say(runningText());
  }

  function sizeText(n) {
    return n >= 1e9 ? (n / 1e9).toFixed(1) + ' GB' : mb(n) + ' MB';
  }

  // One file of a set from the site, read whole or refused with its reason.
  async function download(set, name) {
    const url = new URL(name, set.base).href;
    const size = set.sizes[name];
    let response;
    try {
      response = await fetch(url, { signal: set.abort.signal });
    } catch (e) {
      if (set.abort.signal.aborted) return;
      throw new Error(`${name} could not be fetched from ${url} (${e.message}).`);
    }
    if (response.status === 404 || response.status === 410) return 'missing';
    if (!response.ok) throw new Error(`${name}: the server answered ${response.status} ${response.statusText}.`);
    const announced = Number(response.headers.get('Content-Length')) || 0;
    if (announced > kLargestFile) {
      set.abort.abort();
      throw new Error(`${name} is ${sizeText(announced)}, more than the page takes for a data file (${sizeText(kLargestFile)}).`);
    }
    size.total = announced || size.total;
    const chunks = [];
    const reader = response.body.getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        size.got += value.length;
        if (size.got > kLargestFile) {
          throw new Error(`more than the page takes for a data file (${sizeText(kLargestFile)})`);
        }
        if (set === dataSet) showProgress();
      }
    } catch (e) {
      if (set.abort.signal.aborted) return;
      reader.cancel().catch(() => {});
      throw new Error(`${name} could not be read whole: ${e.message}, after ${sizeText(size.got)}` +
        (announced ? ` of ${sizeText(announced)}.` : '.'));
    }
    if (announced && size.got !== announced) {
      throw new Error(`${name} ends after ${sizeText(size.got)} of the ${sizeText(announced)} the server announced.`);
    }
    const bytes = new Uint8Array(size.got);
    let at = 0;
    for (const c of chunks) {
      bytes.set(c, at);
      at += c.length;
    }
    arrived(set, name, bytes);
    return 'ok';
  }

  function dataFail(set, text) {
    if (set !== dataSet || set.failed) return;
    set.failed = text;
    set.abort.abort();
    progress.hidden = true;
    if (running) Module._kobrix_web_stop();
    fail(text + ' You can also choose or drop your own nine files.');
  }

  // Fetches the set at base: first what the server says of each file (the
  // sizes for the progress line, a missing file at once), then the files,
  // kParallelDownloads at a time, in the order the show reads them.
  function fetchDataSet(base, cache) {
    const set = {
      base, cache, files: {}, sizes: {}, pending: new Set(kDataFiles.map((f) => f.name)),
      abort: new AbortController(),
    };
    const missing = [];
    const queue = kDataFiles.slice();
    // An optional file the server lacks is known absent at once: the show
    // waits for the report's script before its menu.
    const ask = (f) => fetch(new URL(f.name, base), { method: 'HEAD', signal: set.abort.signal })
      .then((r) => ({ f, status: r.status, size: Number(r.headers.get('Content-Length')) || 0 }),
        () => ({ f, status: 0, size: 0 })) // not known: the download will tell
      .then((h) => {
        set.sizes[h.f.name] = { got: 0, total: h.status === 200 ? h.size : 0 };
        if (h.status === 404 || h.status === 410) {
          queue.splice(queue.indexOf(h.f), 1);
          if (h.f.optional) arrived(set, h.f.name, null);
          else missing.push(h.f.name);
        }
        if (set === dataSet) settleWaiters(false);
      });

    const next = async () => {
      for (let f; (f = queue.shift()) && !set.failed;) {
        let result;
        try {
          result = await download(set, f.name);
        } catch (e) {
          dataFail(set, e.message);
          return;
        }
        if (result === 'missing') {
          if (!f.optional) missing.push(f.name);
          arrived(set, f.name, null);
        }
      }
    };
    Promise.all(kDataFiles.map(ask)).then(() => {
      if (!missing.length) return Promise.all(Array.from({ length: kParallelDownloads }, next));
    }).then(() => {
      if (missing.length) {
        dataFail(set, `The data set at ${base} lacks ${missing.sort().join(', ')}: the show needs ${kNineFiles}.`);
      }
    });
    return set;
  }

  function dataBase() {
    let where = params.get('data') || 'data/';
    if (!where.endsWith('/')) where += '/';
    const base = new URL(where, location.href);
    if (base.origin !== location.origin) {
      throw new Error('?data= must name a place on this site (' + location.origin + '), not ' + base.origin + '.');
    }
    return base.href;
  }

  // The visitor's own files, read here and never sent anywhere.
  async function readOwnFiles(list) {
    const byName = {};
    for (const f of list) byName[f.name.toUpperCase()] = f;
    const missing = kRequired.filter((n) => !byName[n]);
    if (missing.length) {
      throw new Error('Your files lack ' + missing.join(', ') + `: choose or drop ${kNineFiles} together.`);
    }
    const set = { files: {}, sizes: {}, pending: new Set(), abort: new AbortController() };
    for (const { name } of kDataFiles) {
      const file = byName[name];
      if (!file) continue;
      if (file.size > kLargestFile) {
        throw new Error(`${name} is ${sizeText(file.size)}, more than the page takes for a data file (${sizeText(kLargestFile)}).`);
      }
      try {
        set.files[name] = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        throw new Error(`${name} could not be read whole: ${e.message}`);
      }
    }
    return set;
  }

  // --- offline -------------------------------------------------------------

  // After a visit, the page, the program (service-worker.js caches them) and
  // the data set it played are there without a network. The page's own set
  // is kept by itself; another ?data= set only when the visitor asks (the
  // button), and the visitor's own files never.
  const kCache = 'kobrix';
  const keepButton = document.getElementById('keep');
  function keepForOffline(set) {
    if (!('serviceWorker' in navigator) || !window.caches) return;
    navigator.serviceWorker.register('service-worker.js').catch(() => {});
    if (set.cache) {
      keepSet(set);
    } else if (set.base) {
      keepButton.hidden = false;
      keepButton.onclick = () => {
        keepButton.hidden = true;
        keepSet(set).then(() => say('This data set plays offline now too.'));
      };
    }
  }
  function keepSet(set) {
    return caches.open(kCache).then((cache) => Promise.all(Object.entries(set.files).map(([name, bytes]) =>
      cache.put(new URL(name, set.base).href, new Response(bytes, {
        headers: { 'Content-Type': 'application/octet-stream', 'Content-Length': String(bytes.length) },
      }))))).then(() => (page.offlineReady = true), () => {});
  }

  // --- the parts and captions ---------------------------------------------

  // ?t= and ?scene= as kobrix --start-at takes them; "" for the start.
  const kDefaultAnswers = '2,2,1';
  function startPoint() {
    if (params.has('scene')) return 'scene:' + params.get('scene');
    return params.get('t') || '';
  }

  // The title names the part on the canvas; the caption's text is in the
  // live region while its box is on the screen, for screen readers.
  const kTitle = document.title;
  const caption = document.getElementById('caption');
  page.part = '';
  page.showEvent = function (kind, text) {
    if (kind === 0) {
      page.part = text;
      document.title = text + ' — ' + kTitle;
    } else {
      caption.textContent = kind === 1 ? text.replace(/\n$/, '') : '';
    }
  };
  // Where a jump landed, as the window says it on stderr.
  page.jumped = (text) => say(text);

  // --- the runs ------------------------------------------------------------

  let running = null; // the promise of the run in progress: its exit code
  let endRun = null; // resolves it

  // The program's options, each its own word: nothing in a value can become
  // another option.
  function runArguments() {
    const args = ['--data', '/data'];
    if (virtualClock) {
      args.push('--headless');
      if (params.has('time')) args.push('--clock', params.get('time'));
    }
    // The menu's answers typed ahead; a start point needs them, and the show
    // is replayed from its start up to there.
    if (params.has('keys')) args.push('--keys', params.get('keys'));
    else if (startPoint()) args.push('--keys', kDefaultAnswers);
    if (startPoint()) args.push('--start-at', startPoint());
    if (params.has('novesa')) args.push('--no-vesa');
    if (params.has('interpolation')) args.push('--interpolation', params.get('interpolation'));
    return args;
  }

  function runningText() {
    if (virtualClock) return note + 'Virtual clock run…';
    if (startPoint() && !params.has('keys')) {
      return note + 'Starting at ' + (params.has('scene') ? 'scene ' + params.get('scene') : params.get('t') + ' s') +
        ' with the menu answered ' + kDefaultAnswers + ' (keys= answers otherwise)…';
    }
    return note + (touch ? 'Tap an answer line; in the show a tap is a key. The first tap also starts the sound.'
      : 'Keys go to the show (a click on an answer line too); the first one also starts the sound.');
  }

  // The run's last word, before it returns: the page goes by this.
  page.outcome = function (code, out, err) {
    // The program's picture goes with its run: on the canvas now, unless the
    // run was ended for a failure of the page's own (no menu to answer then).
    if (page.state === 'error') {
      pending = null;
      context.fillRect(0, 0, canvas.width, canvas.height);
    }
    drawPending();
    page.code = code;
    if (page.state !== 'error') page.state = 'ended';
    page.paused = false;
    document.getElementById('paused').hidden = true;
    followPause();
    if (endRun) endRun(code);
    if (page.state === 'error') return;
    const text = (err || out).trim();
    if (code === 0) {
      say((text ? text + ' — ' : '') + (virtualClock ? 'the run is over.' : (touch ? 'tap' : 'press a key') +
        ' to play the show again.'));
    } else {
      say(text || 'The show ended with exit code ' + code + '.', true);
    }
  };

  async function startRun() {
    if (running) {
      Module._kobrix_web_stop();
      await running;
    }
    if (dataSet.failed) return;
    writeDataSet(dataSet);
    page.state = 'running';
    page.code = null;
    page.frame = -1;
    page.startedMs = performance.now();
    pausedByHiding = false;
    say(runningText());
    showProgress();
    const frame = virtualClock && params.has('frame') ? Number(params.get('frame')) : -1;
    running = new Promise((resolve) => (endRun = resolve));
    const run = running;
    // argv: each word a C string, and the array of them; the program copies
    // them before it first sleeps, that is before this call returns.
    const words = runArguments().map((w) => new TextEncoder().encode(w));
    const argv = Module._malloc(4 * words.length + words.reduce((n, w) => n + w.length + 1, 0));
    let at = argv + 4 * words.length;
    words.forEach((w, i) => {
      Module.HEAPU32[(argv >> 2) + i] = at;
      Module.HEAPU8.set(w, at);
      Module.HEAPU8[at + w.length] = 0;
      at += w.length + 1;
    });
    try {
      Module._kobrix_web_run(words.length, argv, frame);
    } finally {
      Module._free(argv);
    }
    if (page.state === 'running') followVisibility();
    const code = await run;
    if (running === run) running = null;
    return code;
  }

  async function useOwnFiles(list) {
    let set;
    try {
      set = await readOwnFiles(list);
    } catch (e) {
      say(e.message, true);
      return;
    }
    if (dataSet) dataSet.abort.abort();
    dataSet = set;
    progress.hidden = true;
    keepButton.hidden = true;
    keepForOffline(set);
    if (page.state === 'error') page.state = 'loading';
    if (programReady) startRun();
  }

  document.getElementById('files').addEventListener('change', (e) => {
    if (e.target.files.length) useOwnFiles(e.target.files);
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('drop');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('drop'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('drop');
    if (e.dataTransfer.files.length) useOwnFiles(e.dataTransfer.files);
  });

  // --- start-up ------------------------------------------------------------

  // The program first, alone on the link; compiled while it streams in when
  // the server says application/wasm, else from its bytes (one download
  // either way). The data set follows, and the menu does not wait for it.
  function instantiate(imports, receive) {
    fetch('kobrix.wasm').then((response) => {
      if (!response.ok) throw new Error('kobrix.wasm: the server answered ' + response.status);
      const type = response.headers.get('Content-Type') || '';
      if (type.split(';')[0].trim() === 'application/wasm' && WebAssembly.instantiateStreaming) {
        return WebAssembly.instantiateStreaming(response, imports);
      }
      return response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
    }).then((result) => {
      startData();
      receive(result.instance);
    }, (e) => {
      fail('The program could not be loaded (' + e.message + '): build it with scripts/web.');
    });
    return {};
  }

  let programReady = false;
  const programLoaded = new Promise((resolve, reject) => {
    window.Module = {
      print: (text) => console.log(text),
      printErr: (text) => {
        console.warn(text);
        if (page.state === 'running') say(text, true);
      },
      instantiateWasm: instantiate,
      onRuntimeInitialized: resolve,
      onAbort: (what) => reject(new Error('The program stopped: ' + what)),
    };
  });
  const script = document.createElement('script');
  script.src = 'kobrix.js';
  script.onerror = () => fail('kobrix.js is missing beside the page: build it with scripts/web.');
  document.body.appendChild(script);

  let dataStarted = false;
  function startData() {
    if (dataStarted || dataSet) return;
    dataStarted = true;
    try {
      dataSet = fetchDataSet(dataBase(), !params.has('data'));
    } catch (e) {
      dataSet = { failed: e.message, pending: new Set(), abort: new AbortController() };
      fail(e.message);
    }
  }

  programLoaded.then(() => {
    programReady = true;
    startData();
    if (page.state === 'loading') startRun();
  }, (e) => fail(e.message));
})();
