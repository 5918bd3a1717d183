// The page around the show: loads the program and the packed files, starts
// on a click or key (browsers start sound only after one), draws frames on
// the canvas, feeds the audio worklet, keeps the canvas at 4:3, fullscreen,
// the status line, play again and the module drop.
'use strict';

(function () {
  const kRate = 44100;
  const kLargestModule = 4 << 20;
  const kPostFrames = 1000;  // about two retraces of sound
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const startPrompt = document.getElementById('start');
  const statusLine = document.getElementById('status');
  const againButton = document.getElementById('again');
  const context2d = canvas.getContext('2d', { alpha: false });
  const image = context2d.createImageData(320, 200);

  let vexor = null;         // the instance that plays
  let audio = null;
  let run = null;           // promise of the run in progress
  let missing = [];         // packed files the server did not give
  let pending = null;       // what to play at the next click or key
  let frames = 0;
  let dataNote = '';        // files the server did not give
  let dropNote = '';        // why the last dropped file was refused
  let startedAt = 0;        // page clock at the click that started the run
  let firstFrameAt = 0;     // and at its first frame
  let seconds = 0;          // emulated time of the run
  let module = null;        // the module's name while one plays
  let ready = false;

  // ---- Status line ----
  function say(text) {
    statusLine.textContent = [text, dataNote, dropNote].filter(Boolean).join(' — ');
  }
  function formatTime(seconds) {
    const s = Math.floor(seconds);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  // ---- Canvas: the largest 4:3 that fits, centred on black ----
  function fit() {
    const w = stage.clientWidth, h = stage.clientHeight;
    const width = Math.min(w, Math.floor(h * 4 / 3));
    canvas.style.width = width + 'px';
    canvas.style.height = Math.floor(width * 3 / 4) + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(function () {});
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  canvas.addEventListener('dblclick', toggleFullscreen);
  window.addEventListener('keydown', function (event) {
    if (event.code === 'F11') {
      event.preventDefault();
      toggleFullscreen();
    }
  }, true);

  // ---- Sound: a worklet fed in order, its clock the pacing clock ----
  async function openAudio() {
    if (audio || !window.AudioContext || !window.AudioWorkletNode) return;
    try {
      const ctx = new AudioContext({ sampleRate: kRate, latencyHint: 'interactive' });
      await ctx.audioWorklet.addModule('audio-worklet.js');
      const node = new AudioWorkletNode(ctx, 'vexor-audio', { outputChannelCount: [2] });
      node.connect(ctx.destination);
      // Without a gesture behind it resume() waits; the show goes on meanwhile,
      // paced by the page's clock, and the next click or key starts the sound.
      await Promise.race([ctx.resume(), new Promise(function (resolve) { setTimeout(resolve, 300); })]);
      let end = 0;  // audio-clock time at which the queued sound ends
      // Messages to the audio thread are dear: retraces' samples go two at a time.
      let held = [];
      let heldFrames = 0;
      node.port.onmessage = function () { audio.dry++; };
      audio = {
        context: ctx,
        pushed: 0,
        peak: 0,
        dry: 0,   // times the worklet ran out of sound while playing
        push: function (samples) {
          const frames = samples.length / 2;
          for (let i = 0; i < samples.length; i++) this.peak = Math.max(this.peak, Math.abs(samples[i]));
          end = Math.max(end, ctx.currentTime) + frames / ctx.sampleRate;
          this.pushed += frames;
          held.push(samples);
          heldFrames += frames;
          if (heldFrames >= kPostFrames) this.flush();
        },
        flush: function () {
          if (!heldFrames) return;
          const all = new Int16Array(heldFrames * 2);
          let at = 0;
          for (const chunk of held) {
            all.set(chunk, at);
            at += chunk.length;
          }
          node.port.postMessage(all, [all.buffer]);
          held = [];
          heldFrames = 0;
        },
        queued: function () { return ctx.state === 'running' ? Math.max(0, end - ctx.currentTime) : -1; },
        clear: function () {
          node.port.postMessage('clear');
          held = [];
          heldFrames = 0;
          end = 0;
        },
      };
    } catch (error) {
      dataNote = 'no sound (' + error.message + ')';
    }
  }

  // ---- What the program calls (web/library.js) ----
  const channel = new MessageChannel();
  const wakeUps = [];
  channel.port1.onmessage = function () { wakeUps.shift()(); };
  const page = {
    get audio() { return audio && audio.queued() >= 0 ? audio : null; },
    present: function (rgba) {
      image.data.set(rgba);
      context2d.putImageData(image, 0, 0);
      frames++;
      if (!firstFrameAt) firstFrameAt = performance.now();
    },
    // Back as soon as the browser has done its work, without setTimeout's clamp.
    soon: function (wakeUp) {
      wakeUps.push(wakeUp);
      channel.port2.postMessage(0);
    },
    status: function (scene, time) {
      if (time < 0) return;
      seconds = time;
      const name = module ? 'Playing ' + module : scene;
      say((name || 'vexor') + ' · ' + formatTime(time));
    },
  };

  // ---- Loading ----
  async function loadInstance() {
    const instance = await createVexor({ page: null, print: function (line) { console.log(line); } });
    instance.FS.mkdir('/data');
    return instance;
  }

  async function fetchPackedFiles(instance) {
    const names = [];
    for (let i = 0; ; i++) {
      const name = instance.ccall('vexor_packed_file', 'string', ['number'], [i]);
      if (!name) break;
      names.push(name);
    }
    const loaded = await Promise.all(names.map(async function (name) {
      try {
        const response = await fetch('data/' + name);
        if (!response.ok) return null;
        return new Uint8Array(await response.arrayBuffer());
      } catch (error) {
        return null;
      }
    }));
    missing = names.filter(function (name, i) { return !loaded[i]; });
    names.forEach(function (name, i) {
      if (loaded[i]) instance.FS.writeFile('/data/' + name, loaded[i]);
    });
    if (missing.length) dataNote = 'could not load ' + missing.join(', ') + ' from the server; the show goes on without';
  }

  // ---- Running ----
  async function stopRun() {
    const old = run;
    if (!old) return;
    run = null;  // so that its ending says nothing
    vexor._vexor_stop();
    await old;
  }

  // Plays the show, or the module at path; one run at a time.
  async function play(what) {
    startedAt = performance.now();
    firstFrameAt = 0;
    startPrompt.hidden = true;
    againButton.hidden = true;
    await openAudio();
    await stopRun();
    if (audio) audio.clear();  // what the last run left queued fades out
    canvas.focus();
    module = (what && what.module) || null;
    seconds = 0;
    let started, bytesAt = 0;
    if (module) {
      bytesAt = copyIn(what.bytes);
      started = vexor.ccall('vexor_play_module', 'number', ['number', 'number'], [bytesAt, what.bytes.length], { async: true });
    } else {
      started = vexor.ccall('vexor_play_show', 'number', [], [], { async: true });
    }
    const current = started.then(function (code) {
      if (bytesAt) vexor._free(bytesAt);
      if (run !== current) return;
      run = null;
      const name = module;
      module = null;
      if (audio) audio.flush();
      if (name) say(code ? name + ': not a module the player can load' : 'The module ' + name + ' has ended.');
      else say('The show has ended' + (code ? ' (exit code ' + code + ').' : '.'));
      againButton.hidden = false;
      pending = what;
    });
    run = current;
    if (module) say('Playing ' + module);
  }

  function onGesture(event) {
    if (!pending || run) return;
    if (event.type === 'keydown' && (event.code === 'F11' || event.ctrlKey || event.altKey || event.metaKey)) return;
    const what = pending;
    pending = null;
    play(what.show ? null : what);
  }
  startPrompt.addEventListener('click', onGesture);
  ['pointerdown', 'keydown'].forEach(function (type) {
    window.addEventListener(type, function () {
      if (audio && audio.context.state === 'suspended') audio.context.resume();
    });
  });
  window.addEventListener('keydown', onGesture);
  againButton.addEventListener('click', function () {
    if (run) return;
    const what = pending;
    pending = null;
    play(what && what.show ? null : what);
  });

  // The bytes in the program's memory, to be freed by the caller.
  function copyIn(bytes) {
    const at = vexor._malloc(bytes.length || 1);
    vexor.HEAPU8.set(bytes, at);
    return at;
  }

  // ---- Module drop: the same player as vexor --mod ----
  async function dropFile(file) {
    if (!vexor) return 'the page is still loading';
    let refused = null;
    if (file.size === 0) refused = file.name + ' is empty: not a module';
    else if (file.size > kLargestModule) refused = file.name + ' is too large for a module (' + (file.size / 1048576).toFixed(1) + ' MiB; at most 4 MiB)';
    let bytes = null;
    if (!refused) {
      bytes = new Uint8Array(await file.arrayBuffer());
      const at = copyIn(bytes);
      // Straight to the export: ccall would take it for a second async call
      // while the run in progress waits for its retrace.
      const why = vexor.UTF8ToString(vexor._vexor_check_module(at, bytes.length));
      vexor._free(at);
      if (why) refused = file.name + ': ' + why;
    }
    dropNote = refused || '';
    if (refused) {
      say(run ? statusLine.textContent.split(' — ')[0] : 'Not played');
      return refused;
    }
    const what = { module: file.name, bytes: bytes };
    if (audio || navigator.userActivation === undefined || navigator.userActivation.hasBeenActive) {
      await play(what);
      return 'playing';
    }
    pending = what;
    startPrompt.textContent = 'Click or press a key to play ' + file.name;
    startPrompt.hidden = false;
    return 'waiting for a click';
  }

  stage.addEventListener('dragover', function (event) {
    event.preventDefault();
    stage.classList.add('dropping');
  });
  stage.addEventListener('dragleave', function () { stage.classList.remove('dropping'); });
  stage.addEventListener('drop', function (event) {
    event.preventDefault();
    stage.classList.remove('dropping');
    const file = event.dataTransfer.files[0];
    if (file) dropFile(file);
  });

  // ---- The test hook (tests/web): not part of the page a user sees ----
  window.vexorTest = {
    // Runs the show in deterministic mode as fast as it goes and returns the hashes.
    hashRun: async function (chosen, audioSeconds) {
      await stopRun();
      const list = new Uint32Array(chosen);
      const at = vexor._malloc(list.byteLength || 4);
      vexor.HEAPU32.set(list, at >> 2);
      const started = performance.now();
      const json = await vexor.ccall('vexor_hash_run', 'string', ['number', 'number', 'number'],
                                     [at, list.length, audioSeconds], { async: true });
      const elapsed = (performance.now() - started) / 1000;
      vexor._free(at);
      const result = JSON.parse(json);
      result.seconds = elapsed;
      return result;
    },
    dropFile: dropFile,
    stats: function () {
      const peak = audio ? audio.peak : 0;
      if (audio) audio.peak = 0;
      return {
        ready: ready,
        seconds: seconds,
        module: module,
        peak: peak,
        frames: frames,
        startedAt: startedAt,
        firstFrameAt: firstFrameAt,
        audioFrames: audio ? audio.pushed : 0,
        audioState: audio ? audio.context.state : 'none',
        ranDry: audio ? audio.dry : 0,
        running: run !== null,
        status: statusLine.textContent,
        missing: missing,
      };
    },
  };

  // ---- Start ----
  fit();
  loadInstance().then(async function (instance) {
    await fetchPackedFiles(instance);
    vexor = instance;
    instance.page = page;
    pending = { show: true };
    ready = true;
    startPrompt.hidden = false;
    say('Ready. Drop a module file on the page to play it instead.');
  }).catch(function (error) {
    say('vexor could not start: ' + error.message);
  });
})();
