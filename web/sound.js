// The page's sound output: frames that the show renders on its clock, played with a short
// lead that covers the gaps between the host's turns. Loaded as an AudioWorklet module
// where the page may use one (a secure context), else as a plain script behind a
// ScriptProcessorNode.
"use strict";

class MendrixFrames {
  constructor(rate) {
    // Frames held back before playing starts: the host renders every 10 ms while a tone
    // sounds, so this covers one turn of it and its lateness.
    this.lead = Math.round(rate * 0.02);
    this.most = Math.round(rate * 0.08);   // more than this waiting: the clocks drifted
    this.chunks = [];
    this.offset = 0;  // into chunks[0]
    this.queued = 0;
    this.playing = false;
  }

  push(frames) {
    this.chunks.push(frames);
    this.queued += frames.length;
    while (this.queued > this.most) {
      this.queued -= this.chunks[0].length - this.offset;
      this.chunks.shift();
      this.offset = 0;
    }
  }

  // Fills `out`; silence where no frames are due.
  pull(out) {
    if (!this.playing && this.queued < this.lead) {
      out.fill(0);
      return;
    }
    this.playing = true;
    let i = 0;
    while (i < out.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const n = Math.min(out.length - i, chunk.length - this.offset);
      out.set(chunk.subarray(this.offset, this.offset + n), i);
      i += n;
      this.offset += n;
      this.queued -= n;
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (i < out.length) {
      out.fill(0, i);
      this.playing = false;  // ran dry: gather the lead again
    }
  }
}

if (typeof registerProcessor === "function") {
  registerProcessor("mendrix-sound", class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.frames = new MendrixFrames(sampleRate);
      this.port.onmessage = (e) => this.frames.push(e.data);
    }
    process(inputs, outputs) {
      this.frames.pull(outputs[0][0]);
      return true;
    }
  });
}
