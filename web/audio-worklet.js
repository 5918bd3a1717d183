// Plays the interleaved 16-bit stereo chunks the page posts, in order. When
// the queue runs dry the last sample fades out, and the next sound fades in,
// so that a hidden page, a slow machine or the end give no click. Held (a
// pause), it fades out the same way and keeps its queue for when it plays on.
const kFade = 256; // samples

class VexorAudio extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;
    this.gain = 0;
    this.left = 0;
    this.right = 0;
    this.held = false;
    this.peak = 0;  // of what went out since the page last asked
    this.port.onmessage = (event) => {
      if (event.data === 'clear') {
        this.chunks = [];
        this.offset = 0;
      } else if (event.data === 'hold') {
        this.held = true;
      } else if (event.data === 'play') {
        this.held = false;
      } else if (event.data === 'peak') {
        this.port.postMessage({ peak: this.peak });
        this.peak = 0;
      } else {
        this.chunks.push(event.data);
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out[1] || out[0];
    for (let i = 0; i < left.length; i++) {
      const chunk = this.held ? null : this.chunks[0];
      if (chunk) {
        this.left = chunk[this.offset] / 32768;
        this.right = chunk[this.offset + 1] / 32768;
        this.offset += 2;
        if (this.offset >= chunk.length) {
          this.chunks.shift();
          this.offset = 0;
        }
        this.gain = Math.min(1, this.gain + 1 / kFade);
      } else {
        if (this.gain === 1 && !this.held) this.port.postMessage('ran dry');
        this.gain = Math.max(0, this.gain - 1 / kFade);
      }
      left[i] = this.left * this.gain;
      right[i] = this.right * this.gain;
      this.peak = Math.max(this.peak, Math.abs(left[i]), Math.abs(right[i]));
    }
    return true;
  }
}

registerProcessor('vexor-audio', VexorAudio);
