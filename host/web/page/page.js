// The page around the show: loads the program and a data set, draws the
// frames the program hands over with sharp scaling, passes keys on, plays the
// music through WebAudio, and says plainly what went wrong when something did.
//
// The address may ask for:
//   ?data=URL            a data set on this site (default: data/ beside the page)
//   ?clock=virtual       the headless run's virtual clock (no waiting, no keyboard)
//   &keys=SCRIPT         its keys, as kobrix --keys takes them
//   &frame=N             stop on frame N and leave it on the canvas
//   &time=HH:MM:SS[.cc]  its time of day; &novesa: an adapter without 640x480
//   &interpolation=NAME  the music's resampling, as kobrix --interpolation
'use strict';

(function () {
  const kFiles = [1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => 'KOBRIX0' + n + '.RVX');
  // The set's own report script, when it has one; the show checks it.
  const kScript = 'REPORT.TXT';
  const params = new URLSearchParams(location.search);
  const virtualClock = params.get('clock') === 'virtual';
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const message = document.getElementById('message');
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
    audio: null,
    audioPeak: 0, // the loudest sample the output has played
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

  // --- the picture ---------------------------------------------------------

  // Whole multiples by nearest neighbour keep every pixel crisp; the browser
  // scales the rest of the way to the 4:3 box smoothly.
  function blit() {
    if (!picture.width) return;
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const kx = Math.max(1, Math.floor((box.width * ratio) / picture.width));
    const ky = Math.max(1, Math.floor((box.height * ratio) / picture.height));
    if (canvas.width !== picture.width * kx || canvas.height !== picture.height * ky) {
      canvas.width = picture.width * kx;
      canvas.height = picture.height * ky;
    }
    context.imageSmoothingEnabled = false;
    context.drawImage(picture, 0, 0, canvas.width, canvas.height);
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
    }
    const rgba = new Uint8ClampedArray(Module.HEAPU8.buffer, f.at, f.width * f.height * 4);
    pictureContext.putImageData(new ImageData(rgba, f.width, f.height), 0, 0);
    blit();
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

  page.draw = function (at, width, height, frame, mode) {
    page.frame = frame;
    const first = !pending;
    pending = { at, width, height, frame, mode };
    // A virtual run's frame is the one asked for: on the canvas at once.
    if (virtualClock) {
      drawPending();
    } else if (first) {
      requestAnimationFrame(drawPending);
    }
  };

  new ResizeObserver(blit).observe(canvas);

  function toggleFullscreen() {
    const stage = document.getElementById('stage');
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  canvas.addEventListener('dblclick', toggleFullscreen);

  // --- the sound -----------------------------------------------------------

  // The music the program rendered ahead, interleaved stereo. The program
  // fills it between its waits (kobrixPage.audioRoom / audioPush): nothing
  // calls into the program while it sleeps.
  const ring = { size: 0, samples: null, read: 0, filled: 0 };
  // Frames the ring wants to hold about 150 ms ahead, at the output's rate.
  page.audioRoom = () => {
    if (!page.audio || page.audio === 'none' || page.audio.state !== 'running') return 0;
    return Math.max(0, Math.round(page.audio.sampleRate * 0.15) - ring.filled);
  };
  page.audioRate = () => (page.audio && page.audio !== 'none' ? page.audio.sampleRate : 0);
  page.audioPush = (at, frames) => {
    const samples = Module.HEAP16.subarray(at >> 1, (at >> 1) + 2 * frames);
    for (let i = 0; i < frames && ring.filled < ring.size; i++) {
      const w = (ring.read + ring.filled) % ring.size;
      ring.samples[2 * w] = samples[2 * i] / 32768;
      ring.samples[2 * w + 1] = samples[2 * i + 1] / 32768;
      ring.filled++;
    }
  };
  // The music stops at once, not 150 ms later.
  page.audioFlush = () => {
    ring.filled = 0;
  };

  // Browsers start audio only from a click or a key: the first one opens it.
  function startAudio() {
    if (page.audio || virtualClock) {
      if (page.audio && page.audio.state === 'suspended') page.audio.resume();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      say('This browser has no WebAudio: the show runs without its music.', true);
      page.audio = 'none';
      return;
    }
    const audio = new Context();
    ring.size = Math.round(audio.sampleRate * 0.5);
    ring.samples = new Float32Array(2 * ring.size);
    const node = audio.createScriptProcessor(2048, 0, 2);
    const gain = audio.createGain();
    gain.gain.value = muted ? 0 : volume / 100;
    node.onaudioprocess = (e) => {
      const left = e.outputBuffer.getChannelData(0);
      const right = e.outputBuffer.getChannelData(1);
      const n = left.length;
      let peak = 0;
      for (let i = 0; i < n; i++) {
        if (ring.filled > 0) {
          left[i] = ring.samples[2 * ring.read];
          right[i] = ring.samples[2 * ring.read + 1];
          peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
          ring.read = (ring.read + 1) % ring.size;
          ring.filled--;
        } else {
          left[i] = right[i] = 0;
        }
      }
      // What reaches the output, after the volume; measured here rather
      // than by an analyser node, which costs CPU at every block.
      page.audioPeak = Math.max(page.audioPeak, peak * gain.gain.value);
    };
    node.connect(gain);
    gain.connect(audio.destination);
    page.audio = audio;
    page.gain = gain;
    if (audio.state === 'suspended') audio.resume();
  }

  // --- the keys ------------------------------------------------------------

  // The browser keeps reload, fullscreen and its tools (the show sees them
  // too, as the window's would); everything else the show takes is its own.
  const kBrowserKeys = new Set(['F5', 'F11', 'F12']);
  const kKey = { nothing: 0, code: 1, fullscreen: 2, quit: 3, pause: 4, screenshot: 5, mute: 6, louder: 7, softer: 8 };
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
    const paused = Module._kobrix_web_paused() !== 0;
    page.paused = paused;
    document.getElementById('paused').hidden = !paused;
  }

  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement) return;
    startAudio();
    if (page.state === 'ended' && !virtualClock && !e.repeat) {
      startRun();
      e.preventDefault();
      return;
    }
    if (page.state !== 'running' || virtualClock || e.metaKey) return;
    const what = Module.ccall('kobrix_web_key', 'number', ['string', 'number', 'number', 'number'],
      [e.key, e.ctrlKey ? 1 : 0, e.altKey ? 1 : 0, e.shiftKey ? 1 : 0]);
    if (!e.repeat) {
      if (what === kKey.fullscreen) toggleFullscreen();
      if (what === kKey.screenshot) screenshot();
      if (what === kKey.mute) setVolume(0, true);
    }
    if (what === kKey.louder) setVolume(10, false);
    if (what === kKey.softer) setVolume(-10, false);
    showPaused();
    if (what !== kKey.nothing && !(what === kKey.code && kBrowserKeys.has(e.key))) e.preventDefault();
  });
  document.addEventListener('pointerdown', startAudio);

  // --- the data ------------------------------------------------------------

  function writeDataSet(files) {
    const FS = Module.FS;
    try {
      FS.mkdir('/data');
    } catch (e) {
      // there already
    }
    for (const name of kFiles) FS.writeFile('/data/' + name, files[name]);
    if (files[kScript]) {
      FS.writeFile('/data/' + kScript, files[kScript]);
    } else if (FS.analyzePath('/data/' + kScript).exists) {
      FS.unlink('/data/' + kScript);
    }
  }

  async function fetchDataSet(base) {
    const files = {};
    const missing = [];
    await Promise.all(kFiles.map(async (name) => {
      let response = null;
      try {
        response = await fetch(new URL(name, base));
      } catch (e) {
        // reported as missing below
      }
      if (response && response.ok) {
        files[name] = new Uint8Array(await response.arrayBuffer());
      } else {
        missing.push(name);
      }
    }));
    try {
      const response = await fetch(new URL(kScript, base));
      if (response.ok) files[kScript] = new Uint8Array(await response.arrayBuffer());
    } catch (e) {
      // none: the built-in script
    }
    if (missing.length) {
      throw new Error('The data set at ' + base + ' lacks ' + missing.sort().join(', ') +
        ': the show needs all nine files KOBRIX01.RVX to KOBRIX09.RVX.');
    }
    return files;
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

  // The user's own files, read here and never sent anywhere.
  async function readOwnFiles(list) {
    const byName = {};
    for (const f of list) byName[f.name.toUpperCase()] = f;
    const missing = kFiles.filter((n) => !byName[n]);
    if (missing.length) {
      throw new Error('Your files lack ' + missing.join(', ') +
        ': choose or drop all nine files KOBRIX01.RVX to KOBRIX09.RVX together.');
    }
    const files = {};
    for (const name of kFiles) files[name] = new Uint8Array(await byName[name].arrayBuffer());
    if (byName[kScript]) files[kScript] = new Uint8Array(await byName[kScript].arrayBuffer());
    return files;
  }

  // --- the runs ------------------------------------------------------------

  let running = null; // the promise of the run in progress: its exit code
  let endRun = null; // resolves it
  let dataSet = null;

  function runArguments() {
    const args = ['--data', '/data'];
    if (virtualClock) {
      args.push('--headless');
      if (params.has('keys')) args.push('--keys', params.get('keys'));
      if (params.has('time')) args.push('--clock', params.get('time'));
    }
    if (params.has('novesa')) args.push('--no-vesa');
    if (params.has('interpolation')) args.push('--interpolation', params.get('interpolation'));
    return args.join('\n');
  }

  // The run's last word, before it returns: the page goes by this.
  page.outcome = function (code, out, err) {
    // The program's picture goes with its run: on the canvas now.
    drawPending();
    page.code = code;
    page.state = 'ended';
    if (endRun) endRun(code);
    const text = (err || out).trim();
    if (code === 0) {
      say((text ? text + ' — ' : '') + (virtualClock ? 'the run is over.' : 'press a key to play the show again.'));
    } else {
      say(text || 'The show ended with exit code ' + code + '.', true);
    }
  };

  async function startRun() {
    if (running) {
      Module._kobrix_web_stop();
      await running;
    }
    writeDataSet(dataSet);
    page.state = 'running';
    page.code = null;
    page.frame = -1;
    page.startedMs = performance.now();
    say(virtualClock ? 'Virtual clock run…' : 'Keys go to the show; the first one also starts the sound.');
    const frame = virtualClock && params.has('frame') ? Number(params.get('frame')) : -1;
    running = new Promise((resolve) => (endRun = resolve));
    const run = running;
    Module.ccall('kobrix_web_run', 'number', ['string', 'number'], [runArguments(), frame], { async: true });
    const code = await run;
    if (running === run) running = null;
    showPaused();
    return code;
  }

  async function useOwnFiles(list) {
    try {
      dataSet = await readOwnFiles(list);
    } catch (e) {
      say(e.message, true);
      return;
    }
    if (programReady) {
      startRun();
    } else {
      programLoaded.then(() => page.state !== 'running' && startRun());
    }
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

  let programReady = false;
  const programLoaded = new Promise((resolve, reject) => {
    window.Module = {
      print: (text) => console.log(text),
      printErr: (text) => {
        console.warn(text);
        if (page.state === 'running') say(text, true);
      },
      onRuntimeInitialized: resolve,
      onAbort: (what) => reject(new Error('The program stopped: ' + what)),
    };
  });
  const script = document.createElement('script');
  script.src = 'kobrix.js';
  script.onerror = () => fail('kobrix.js is missing beside the page: build it with scripts/web.');
  document.body.appendChild(script);

  programLoaded.then(() => (programReady = true), (e) => fail(e.message));
  let fetched;
  try {
    fetched = fetchDataSet(dataBase());
  } catch (e) {
    fetched = Promise.reject(e);
  }
  fetched.then(
    (files) => {
      // Files the visitor chose meanwhile win over the default set.
      if (!dataSet) dataSet = files;
      return programLoaded.then(() => page.state === 'loading' && startRun());
    },
    (e) => {
      if (!dataSet) fail(e.message + ' You can also choose or drop your own nine files.');
    });
})();
