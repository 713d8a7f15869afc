// The sound: the music the program renders, through an AudioWorklet (a
// ScriptProcessor where the browser has none), its volume, and the output
// resting while the show does.
import { page, refreshHint, say, virtualClock } from './controls.js';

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

// The volume in 10 % steps, or muted (Ctrl+M) and back.
let volume = 100;
let muted = false;
export function setVolume(step, toggleMute) {
  if (toggleMute) {
    muted = !muted;
  } else {
    volume = Math.min(100, Math.max(0, volume + step));
    muted = false;
  }
  if (page.gain) page.gain.gain.value = muted ? 0 : volume / 100;
  page.volume = muted ? 0 : volume;
  document.getElementById('mute')?.setAttribute('aria-pressed', String(muted));
  say(muted ? 'Muted.' : 'Volume ' + volume + '%.');
}

// Browsers start audio only from a tap, a click or a key: the first one opens it.
export function startAudio() {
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
  // The hint's word on the sound holds no more.
  refreshHint();
  // A browser without a sound output (no device, no sound server) never
  // lets the output run: the show goes on without its music, and says so.
  setTimeout(() => {
    if (audio.state !== 'running' && page.state === 'running' && !page.paused && !document.hidden) {
      page.audioPath = 'none';
      say('The browser\'s sound output does not start (no sound device?): the show plays without its music.');
    }
  }, kSoundStartMs);
}
const kSoundStartMs = 3000;

// The output runs only while the show does: paused or hidden, it rests.
export function followPause() {
  const audio = page.audio;
  if (!audio || audio === 'none') return;
  const rest = page.paused || document.hidden || page.state !== 'running';
  if (rest && audio.state === 'running') audio.suspend();
  if (!rest && audio.state === 'suspended') audio.resume();
}
