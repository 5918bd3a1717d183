// The page around the show: loads the program and the packed files (with
// progress when the network is slow), opens ready to play at the point a
// link names (#t=1:27.5, #cubes), draws frames on the canvas, feeds the
// audio worklet, and runs the control bar, the keys, fullscreen, the module
// drop and file picker, the hidden tab and the offline copy.
//
// The decisions stay in the program: which key is which control, where a
// seek or a frame step lands, what a link means and where the scenes start
// are the window's (src/host/run); this script routes keys and clicks to
// them and shows what the run reports.
'use strict';

(function () {
  const kRate = 44100;
  const kLargestModule = 4 << 20;
  const kPostFrames = 1000;   // about two retraces of sound
  const kSnapPixels = 12;     // a click this near a scene's start goes to the start
  const kIdleMs = 2500;       // the bar leaves a fullscreen picture after this
  const kNoteMs = 2500;
  const kClickMs = 250;       // a click waits this long for a double-click

  const params = new URLSearchParams(location.search);
  const touch = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
  const embed = params.has('embed');
  const $ = (id) => document.getElementById(id);
  const player = $('player'), stage = $('stage'), canvas = $('screen'), poster = $('poster');
  const startBox = $('start'), startText = $('start-text'), bigPlay = $('big-play'), againButton = $('again');
  const statusLine = $('status'), noteBox = $('note');
  const strip = $('strip'), segments = $('segments'), played = $('played'), marker = $('marker'), tip = $('tip');
  const sceneList = $('scene-list');
  const playButton = $('play'), previousButton = $('previous'), nextButton = $('next');
  const timeNow = $('time-now'), timeTotal = $('time-total'), sceneName = $('scene-name');
  const muteButton = $('mute'), volume = $('volume'), inspectorButton = $('inspector');
  const copyButton = $('copy'), openButton = $('open'), toShowButton = $('to-show');
  const helpButton = $('help'), fullscreenButton = $('fullscreen'), fullPage = $('full-page');
  const keysDialog = $('keys'), fileInput = $('file');
  const loadingBox = $('loading'), loadingBar = $('loading-bar').firstElementChild, loadingText = $('loading-text');
  const context2d = canvas.getContext('2d', { alpha: false });
  const panels = $('panels'), panels2d = panels.getContext('2d', { alpha: false });
  let panelsImage = null;
  let inspectorOpen = false;  // as the program last said
  const portrait = window.matchMedia ? window.matchMedia('(max-aspect-ratio: 1/1)') : { matches: false };
  let image = null;         // ImageData of the canvas's size

  let vexor = null;         // the program, once loaded
  let audio = null;
  let run = null;           // promise of the run in progress
  let runKind = null;       // 'show' or 'module'
  let missing = [];         // packed files the server did not give
  let ready = false;
  let started = false;      // the viewer has played once: the poster is gone for good
  let posterWanted = true;  // the poster covers the black start until something is shown
  let paused = false;       // as the run last said
  let heldHidden = false;
  let seconds = 0;          // the run's clock
  let scene = '';
  let showMap = null;       // the show's map; the map of the run in progress
  let map = null;
  let module = null;        // { name, bytes } of the module playing or to play
  let showPoint = 0;        // where the show was when a module took its place (emulated ns)
  let frames = 0;
  let dataNote = '';        // files the server did not give
  let dropNote = '';        // why the last dropped file was refused
  let startedAt = 0;        // page clock at the click that started the run
  let firstFrameAt = 0;     // and at its first frame
  let offlineReady = false;
  let lastLink = '';
  let statusSaid = '';      // the run's state as the status line last said it
  const controlNumber = {}, controlName = [];

  // ---- Status line, notes, times ----
  function say(text) {
    statusLine.textContent = [text, dataNote, dropNote].filter(Boolean).join(' — ');
    statusSaid = '';
  }
  let noteTimer = 0;
  function note(text) {
    noteBox.textContent = text;
    noteBox.classList.add('shown');
    clearTimeout(noteTimer);
    noteTimer = setTimeout(function () { noteBox.classList.remove('shown'); }, kNoteMs);
  }
  function formatTime(s) {
    s = Math.max(0, Math.floor(s));
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  // ---- Strings to and from the program ----
  function withString(text, call) {
    const size = vexor.lengthBytesUTF8(text) + 1;
    const at = vexor._malloc(size);
    vexor.stringToUTF8(text, at, size);
    try {
      return call(at);
    } finally {
      vexor._free(at);
    }
  }
  const answer = (pointer) => vexor.UTF8ToString(pointer);

  // ---- Canvas: the largest 4:3 that fits, centred on black ----
  let stripWidth = 0;
  // With the inspector open, the picture and the panels (4:9) share the
  // largest 16:9 that fits.
  function fit() {
    const beside = inspectorOpen && !portrait.matches;
    const w = stage.clientWidth, h = stage.clientHeight;
    const width = beside ? Math.min(Math.floor(w * 3 / 4), Math.floor(h * 4 / 3)) : Math.min(w, Math.floor(h * 4 / 3));
    const height = Math.floor(width * 3 / 4);
    for (const element of [canvas, poster]) {
      element.style.width = width + 'px';
      element.style.height = height + 'px';
    }
    panels.hidden = !beside;
    const dpr = window.devicePixelRatio || 1;
    const panelsHeight = beside ? Math.round(height * dpr) : 0;
    if (beside) {
      panels.style.height = height + 'px';
      panels.style.width = Math.floor(panelsHeight * 4 / 9) / dpr + 'px';
    }
    if (vexor) vexor._vexor_set_panels_height(panelsHeight);
    stripWidth = strip.clientWidth;
    if (vexor) vexor._vexor_set_display_height(Math.round(height * (window.devicePixelRatio || 1)));
    drawBar();
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  if (window.ResizeObserver) new ResizeObserver(fit).observe(stage);

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (player.requestFullscreen) player.requestFullscreen().catch(function () {});
  }

  // ---- Sound: a worklet fed in order, its clock the pacing clock ----
  // The sound's settings outlive the visit; a sandboxed frame has no storage.
  const stored = {
    get: function (key) { try { return localStorage.getItem(key); } catch (error) { return null; } },
    set: function (key, value) { try { localStorage.setItem(key, value); } catch (error) { /* kept for this visit only */ } },
  };
  let wantMuted = stored.get('vexor.muted') === '1';
  let wantVolume = Number(stored.get('vexor.volume') || 80);
  volume.value = wantVolume;

  async function openAudio() {
    if (audio || !window.AudioContext || !window.AudioWorkletNode) return;
    try {
      const ctx = new AudioContext({ sampleRate: kRate, latencyHint: 'interactive' });
      await ctx.audioWorklet.addModule('audio-worklet.js');
      if (audio) return;  // a second call won the race
      const node = new AudioWorkletNode(ctx, 'vexor-audio', { outputChannelCount: [2] });
      const gain = ctx.createGain();
      gain.gain.value = wantMuted ? 0 : (wantVolume / 100) ** 2;
      node.connect(gain).connect(ctx.destination);
      // Without a gesture behind it resume() waits; the show goes on meanwhile,
      // paced by the page's clock, and the next click or key starts the sound.
      await Promise.race([ctx.resume(), new Promise(function (resolve) { setTimeout(resolve, 300); })]);
      let end = 0;        // audio-clock time at which the queued sound ends
      let held = false;   // paused: the worklet keeps its queue, the clock does not count
      let kept = 0;       // seconds queued while held
      // Messages to the audio thread are dear: retraces' samples go two at a time.
      let chunks = [];
      let chunkFrames = 0;
      let peakAsked = null;
      node.port.onmessage = function (event) {
        if (event.data === 'ran dry') audio.dry++;
        else if (event.data && 'peak' in event.data && peakAsked) {
          peakAsked(event.data.peak);
          peakAsked = null;
        }
      };
      audio = {
        context: ctx,
        gain: gain,
        pushed: 0,
        peak: 0,
        dry: 0,   // times the worklet ran out of sound while playing
        push: function (samples) {
          const count = samples.length / 2;
          for (let i = 0; i < samples.length; i++) this.peak = Math.max(this.peak, Math.abs(samples[i]));
          if (held) kept += count / ctx.sampleRate;
          else end = Math.max(end, ctx.currentTime) + count / ctx.sampleRate;
          this.pushed += count;
          chunks.push(samples);
          chunkFrames += count;
          if (chunkFrames >= kPostFrames) this.flush();
        },
        flush: function () {
          if (!chunkFrames) return;
          const all = new Int16Array(chunkFrames * 2);
          let at = 0;
          for (const chunk of chunks) {
            all.set(chunk, at);
            at += chunk.length;
          }
          node.port.postMessage(all, [all.buffer]);
          chunks = [];
          chunkFrames = 0;
        },
        // Held, the sound does not move: no clock to pace by.
        queued: function () { return ctx.state === 'running' && !held ? Math.max(0, end - ctx.currentTime) : -1; },
        clear: function () {
          node.port.postMessage('clear');
          chunks = [];
          chunkFrames = 0;
          end = 0;
          kept = 0;
        },
        hold: function (hold) {
          if (hold === held) return;
          held = hold;
          if (hold) {
            kept = Math.max(0, end - ctx.currentTime);
          } else {
            this.flush();
            end = ctx.currentTime + kept;
          }
          node.port.postMessage(hold ? 'hold' : 'play');
        },
        // The loudest sample the worklet sent out since the last ask.
        outputPeak: function () {
          return new Promise(function (resolve) {
            peakAsked = resolve;
            node.port.postMessage('peak');
          });
        },
      };
    } catch (error) {
      dataNote = 'no sound (' + error.message + ')';
    }
  }

  function setGain() {
    if (!audio) return;
    const level = wantMuted ? 0 : (wantVolume / 100) ** 2;
    // A short ramp: no click.
    audio.gain.gain.setTargetAtTime(level, audio.context.currentTime, 0.015);
  }
  function toggleMute() {
    wantMuted = !wantMuted;
    if (!wantMuted && wantVolume === 0) wantVolume = volume.value = 50;
    stored.set('vexor.muted', wantMuted ? '1' : '0');
    setGain();
    drawSoundButton();
  }
  function drawSoundButton() {
    const off = wantMuted || wantVolume === 0;
    muteButton.setAttribute('aria-pressed', off ? 'true' : 'false');
    muteButton.setAttribute('aria-label', off ? 'Sound on' : 'Mute');
    muteButton.title = off ? 'Sound on (M)' : 'Mute (M)';
    muteButton.firstElementChild.firstElementChild.setAttribute('href', off ? '#i-muted' : '#i-sound');
  }
  volume.addEventListener('input', function () {
    wantVolume = Number(volume.value);
    wantMuted = wantVolume === 0;
    stored.set('vexor.volume', String(wantVolume));
    stored.set('vexor.muted', wantMuted ? '1' : '0');
    setGain();
    drawSoundButton();
  });

  // ---- What the program calls (web/library.js) ----
  const channel = new MessageChannel();
  const wakeUps = [];
  channel.port1.onmessage = function () { wakeUps.shift()(); };
  let waiting = null;  // the held run's wake-up and its timer
  let barDrawn = true;
  const page = {
    get audio() { return audio && audio.queued() >= 0 ? audio : null; },
    present: function (rgba, width, height) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        canvas.classList.toggle('view', width !== 320);
        image = null;
      }
      if (!image) image = context2d.createImageData(width, height);
      image.data.set(rgba);
      context2d.putImageData(image, 0, 0);
      frames++;
      if (!firstFrameAt) firstFrameAt = performance.now();
      // The poster stays over a black picture until the viewer starts.
      if (!poster.hidden && (started || !posterWanted && lit(rgba))) poster.hidden = true;
    },
    // The program shows or hides the inspector (Tab, the button).
    side: function (shown) {
      inspectorOpen = shown;
      inspectorButton.setAttribute('aria-pressed', shown ? 'true' : 'false');
      fit();
    },
    presentSide: function (rgba, width, height) {
      if (panels.width !== width || panels.height !== height) {
        panels.width = width;
        panels.height = height;
        panelsImage = null;
      }
      if (!panelsImage) panelsImage = panels2d.createImageData(width, height);
      panelsImage.data.set(rgba);
      panels2d.putImageData(panelsImage, 0, 0);
    },
    // Back as soon as the browser has done its work, without setTimeout's clamp.
    soon: function (wakeUp) {
      wakeUps.push(wakeUp);
      channel.port2.postMessage(0);
    },
    wait: function (wakeUp, milliseconds) {
      const entry = { wakeUp: wakeUp };
      entry.timer = setTimeout(function () {
        if (waiting === entry) waiting = null;
        wakeUp();
      }, milliseconds);
      waiting = entry;
    },
    wake: function () {
      const entry = waiting;
      if (!entry) return;
      waiting = null;
      clearTimeout(entry.timer);
      page.soon(entry.wakeUp);
    },
    hold: function (hold) {
      if (audio) audio.hold(hold);
    },
    // Also while held or suspended: a seek or a step leaves nothing of the old place.
    clear: function () {
      if (audio) audio.clear();
    },
    status: function (sceneTitle, time, state) {
      seconds = time;
      scene = sceneTitle;
      paused = (state & 1) !== 0;
      heldHidden = (state & 2) !== 0;
      if (barDrawn) {
        barDrawn = false;
        requestAnimationFrame(drawBar);
      }
    },
    note: note,
    map: function (m) { useMap(m); },
  };

  function lit(rgba) {
    for (let i = 0; i < rgba.length; i += 4) if (rgba[i] | rgba[i + 1] | rgba[i + 2]) return true;
    return false;
  }

  // ---- The bar ----
  function useMap(m) {
    map = m && m.marks ? m : null;
    segments.textContent = '';
    sceneList.textContent = '';
    if (!map) return drawBar();
    const total = map.end || 1;
    const orders = map.kind === 'orders';
    const marks = map.marks;
    const pieces = [];
    if (marks.length && marks[0].at > 0) pieces.push({ from: 0, to: marks[0].at, title: orders ? '' : 'Start-up', lead: true });
    marks.forEach(function (mark, i) {
      pieces.push({ from: mark.at, to: i + 1 < marks.length ? marks[i + 1].at : map.end,
                    title: orders ? 'Position ' + mark.name.replace('order ', '') : mark.title, mark: i });
    });
    for (const piece of pieces) {
      const div = document.createElement('div');
      div.className = 'segment' + (piece.lead ? ' lead' : '');
      div.style.left = (100 * piece.from / total) + '%';
      div.style.width = (100 * (piece.to - piece.from) / total) + '%';
      piece.element = div;
      segments.appendChild(div);
      if (piece.mark === undefined) continue;
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.tabIndex = -1;
      button.textContent = piece.title + ', from ' + formatTime(piece.from);
      button.addEventListener('click', function () { seekTo(piece.from); });
      item.appendChild(button);
      sceneList.appendChild(item);
    }
    map.pieces = pieces;
    sceneList.setAttribute('aria-label', orders ? 'Positions of the song' : 'Scenes');
    previousButton.setAttribute('aria-label', orders ? 'Previous position' : 'Previous scene');
    previousButton.title = (orders ? 'Previous position' : 'Previous scene') + ' (PageUp)';
    nextButton.setAttribute('aria-label', orders ? 'Next position' : 'Next scene');
    nextButton.title = (orders ? 'Next position' : 'Next scene') + ' (PageDown)';
    strip.setAttribute('aria-valuemax', String(Math.round(total)));
    stripWidth = strip.clientWidth;
    drawBar();
  }

  function pieceAt(t) {
    if (!map || !map.pieces) return null;
    let found = null;
    for (const piece of map.pieces) if (piece.from <= t) found = piece;
    return found;
  }

  let dragging = null;  // seconds under the pointer while the strip is dragged
  function drawBar() {
    barDrawn = true;
    const total = map ? map.end : 0;
    const shownTime = dragging !== null ? dragging : seconds;
    timeNow.textContent = formatTime(shownTime);
    timeTotal.textContent = formatTime(Math.round(total));
    const fraction = total ? Math.min(1, Math.max(0, shownTime / total)) : 0;
    marker.style.transform = 'translateX(' + (fraction * stripWidth).toFixed(1) + 'px)';
    played.style.transform = 'scaleX(' + fraction.toFixed(4) + ')';
    const piece = pieceAt(shownTime);
    const title = runKind === 'module' ? (piece ? piece.title : '') : (scene || (piece ? piece.title : ''));
    sceneName.textContent = title;
    if (map && map.pieces) for (const p of map.pieces) p.element.classList.toggle('current', p === piece);
    strip.setAttribute('aria-valuenow', String(Math.floor(shownTime)));
    strip.setAttribute('aria-valuetext', formatTime(shownTime) + ' of ' + formatTime(Math.round(total)) + (title ? ', ' + title : ''));
    const showPlay = !run || paused;
    playButton.setAttribute('aria-label', showPlay ? 'Play' : 'Pause');
    playButton.title = (showPlay ? 'Play' : 'Pause') + ' (Space)';
    playButton.firstElementChild.firstElementChild.setAttribute('href', showPlay ? '#i-play' : '#i-pause');
    copyButton.hidden = runKind === 'module';
    toShowButton.hidden = runKind !== 'module';
    // The status line (read out by screen readers) changes with the scene
    // and the state, not with the time; the prompt's line stays until the
    // viewer starts.
    if (started && run) {
      const state = heldHidden ? ' (held while the page is hidden)' : paused ? ' (paused)' : '';
      const line = (module ? 'Playing ' + module.name : scene || 'vexor') + state;
      if (line !== statusSaid) {
        say(line);
        statusSaid = line;
      }
    }
  }

  // Strip: click or drag to seek; near a scene's start, its start.
  function stripTime(clientX) {
    const box = strip.getBoundingClientRect();
    const x = Math.min(box.width, Math.max(0, clientX - box.left));
    let t = map ? x / box.width * map.end : 0;
    if (map) {
      for (const mark of map.marks) {
        if (Math.abs(mark.at / map.end * box.width - x) <= kSnapPixels) t = mark.at;
      }
    }
    return { t: t, x: x };
  }
  function showTip(clientX) {
    if (!map) return;
    const at = stripTime(clientX);
    const piece = pieceAt(at.t);
    tip.textContent = formatTime(at.t) + (piece && piece.title ? ' · ' + piece.title : '');
    tip.style.left = at.x + 'px';
    tip.hidden = false;
  }
  strip.addEventListener('pointerdown', function (event) {
    if (!map || event.button > 0) return;
    strip.setPointerCapture(event.pointerId);
    dragging = stripTime(event.clientX).t;
    showTip(event.clientX);
    drawBar();
    event.preventDefault();
  });
  strip.addEventListener('pointermove', function (event) {
    if (dragging !== null) {
      dragging = stripTime(event.clientX).t;
      drawBar();
    }
    if (event.pointerType === 'mouse' || dragging !== null) showTip(event.clientX);
  });
  function endDrag(event, seek) {
    if (dragging === null) return;
    const t = stripTime(event.clientX).t;
    dragging = null;
    tip.hidden = true;
    if (seek) seekTo(t);
    drawBar();
  }
  strip.addEventListener('pointerup', function (event) { endDrag(event, true); });
  strip.addEventListener('pointercancel', function (event) { endDrag(event, false); });
  strip.addEventListener('pointerleave', function () { if (dragging === null) tip.hidden = true; });

  // ---- Controls: the window's keys, the bar's buttons ----
  function control(name) {
    if (!vexor || !run) return '';
    const why = answer(vexor._vexor_control(controlNumber[name]));
    if (why) note(why);
    return why;
  }
  function seekTo(t) {
    posterWanted = false;
    if (run) vexor._vexor_seek(t);
    else if (ready && !module) startShow(Math.round(t * 1e9), false);  // after the end: from there
  }

  async function playOrPause() {
    if (!ready) return;
    if (!run) return playAgain();
    const wasStarted = started;
    begin();
    await openAudio();
    // The first play of a run waiting on its first frame only starts it.
    if (!wasStarted && !paused) return;
    control('playPause');
  }
  // The viewer's first start: the poster and the start prompt go.
  function begin() {
    if (!started) startedAt = performance.now();
    started = true;
    posterWanted = false;
    startBox.hidden = true;
  }

  function doControl(name) {
    switch (name) {
      case 'playPause': return playOrPause();
      case 'mute': return toggleMute();
      case 'fullscreen': return toggleFullscreen();
      case 'keys': return toggleKeys();
      case 'inspector': return control('inspector');
      default:
        if (!run) return;
        posterWanted = false;
        control(name);
    }
  }

  function toggleKeys() {
    if (keysDialog.open) keysDialog.close();
    else keysDialog.showModal();
  }

  playButton.addEventListener('click', function () { playOrPause(); });
  previousButton.addEventListener('click', function () { doControl('previousMark'); });
  nextButton.addEventListener('click', function () { doControl('nextMark'); });
  muteButton.addEventListener('click', toggleMute);
  fullscreenButton.addEventListener('click', toggleFullscreen);
  helpButton.addEventListener('click', toggleKeys);
  inspectorButton.addEventListener('click', function () { doControl('inspector'); });
  copyButton.addEventListener('click', copyLink);
  openButton.addEventListener('click', function () { fileInput.click(); });
  toShowButton.addEventListener('click', backToShow);
  bigPlay.addEventListener('click', function (event) {
    event.stopPropagation();
    playOrPause();
  });
  startBox.addEventListener('click', function (event) {
    if (event.target === againButton) return;
    playOrPause();
  });
  againButton.addEventListener('click', function (event) {
    event.stopPropagation();
    playAgain();
  });

  // The pointer over the picture: the panels name the pixel under it.
  canvas.addEventListener('pointermove', function (event) {
    if (!inspectorOpen || !vexor) return;
    const x = Math.floor(event.offsetX / canvas.clientWidth * 320), y = Math.floor(event.offsetY / canvas.clientHeight * 200);
    vexor._vexor_point_at(x, y);
  });
  canvas.addEventListener('pointerleave', function () {
    if (vexor) vexor._vexor_point_at(-1, -1);
  });
  portrait.addEventListener && portrait.addEventListener('change', fit);

  // A click on the picture plays or pauses; a double-click is fullscreen.
  let clickTimer = 0;
  canvas.addEventListener('click', function (event) {
    if (!started || !run) return;
    if (event.pointerType === 'touch' || event.detail === 0) return playOrPause();
    clearTimeout(clickTimer);
    if (event.detail === 1) clickTimer = setTimeout(playOrPause, kClickMs);
  });
  stage.addEventListener('dblclick', function (event) {
    clearTimeout(clickTimer);
    if (event.target.closest('button')) return;
    toggleFullscreen();
  });

  // Keys: the program says which key is which control (as in the window);
  // others reach the emulated keyboard. Keys typed into the bar's own
  // controls (a focused button's Space, the volume's arrows) stay theirs.
  const toShow = new Set();  // keys pressed on the emulated keyboard
  function modifiers(event) {
    return (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey || event.metaKey ? 4 : 0);
  }
  function keyControl(event) {
    let code = event.code, mods = modifiers(event);
    if (event.key === '?') {  // wherever the layout puts it
      code = 'Slash';
      mods |= 1;
    }
    return controlName[withString(code, function (at) { return vexor._vexor_key_control(at, mods, paused ? 1 : 0); })];
  }
  window.addEventListener('keydown', function (event) {
    if (!vexor || !ready) return;
    if (keysDialog.open) {
      if (event.key === '?') {
        event.preventDefault();
        keysDialog.close();
      }
      return;  // the dialog's own keys (Escape closes it)
    }
    const target = event.target;
    const typing = target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
    const onButton = target instanceof HTMLButtonElement || target instanceof HTMLAnchorElement;
    const name = keyControl(event);
    if (name === 'none') {
      if (module && event.code === 'Escape' && run) {
        event.preventDefault();
        backToShow();
        return;
      }
      if (typing || (onButton && event.code === 'Enter')) return;
      // The first key that is no shortcut starts the show, as a click does.
      if (!started && run && !event.ctrlKey && !event.altKey && !event.metaKey && !/^(Shift|Control|Alt|Meta|OS|F\d+)/.test(event.code)) {
        event.preventDefault();
        playOrPause();
        return;
      }
      if (!run || event.repeat && toShow.has(event.code)) return;
      if (withString(event.code, function (at) { return vexor._vexor_press(at, 1); })) {
        toShow.add(event.code);
        event.preventDefault();
      }
      return;
    }
    if (onButton && (event.code === 'Space' || event.code === 'Enter')) return;
    if (typing && /^(Arrow|Page|Home|End)/.test(event.code)) return;
    if (name === 'inspector' && !inspectorButton.offsetParent) return;  // Tab moves the focus, as everywhere
    event.preventDefault();
    if (event.repeat && ['playPause', 'mute', 'fullscreen', 'keys', 'inspector'].includes(name)) return;
    if (name === 'inspector' && event.code === 'Tab' && document.activeElement !== canvas) canvas.focus();
    doControl(name);
  });
  window.addEventListener('keyup', function (event) {
    if (!vexor || !toShow.has(event.code)) return;
    toShow.delete(event.code);
    if (run) withString(event.code, function (at) { return vexor._vexor_press(at, 0); });
  });

  // The bar leaves a fullscreen picture while the pointer rests.
  let idleTimer = 0;
  function awake() {
    player.classList.remove('idle');
    clearTimeout(idleTimer);
    idleTimer = setTimeout(function () {
      if (run && !paused && !player.querySelector('#bar:focus-within')) player.classList.add('idle');
    }, kIdleMs);
  }
  player.addEventListener('pointermove', awake);
  player.addEventListener('keydown', awake);

  // ---- Links to a moment ----
  // The point the address names: #t=87.5, #t=1:27.5, #cubes; null for none.
  function linkedPoint() {
    const hash = decodeURIComponent(location.hash.slice(1));
    if (!hash) return null;
    const text = hash.startsWith('t=') ? hash.slice(2) : hash;
    const resolved = JSON.parse(withString(text, function (at) { return answer(vexor._vexor_resolve(at)); }));
    if (resolved.why !== undefined) {
      note('The link names no moment of the show: ' + resolved.why);
      return null;
    }
    return resolved.at;
  }
  function momentLink() {
    if (!run || runKind !== 'show') return '';
    const moment = answer(vexor._vexor_moment());
    if (!moment) return '';
    const query = new URLSearchParams(location.search);
    query.delete('embed');
    const search = query.toString();
    const fragment = /^[a-z]+$/.test(moment) ? moment : 't=' + moment;
    return location.origin + location.pathname + (search ? '?' + search : '') + '#' + fragment;
  }
  async function copyLink() {
    const link = momentLink();
    if (!link) return;
    lastLink = link;
    let copied = false;
    try {
      await navigator.clipboard.writeText(link);
      copied = true;
    } catch (error) {
      // Without the clipboard's leave, the old way.
      const field = document.createElement('textarea');
      field.value = link;
      field.style.position = 'fixed';
      field.style.opacity = '0';
      document.body.appendChild(field);
      field.select();
      try { copied = document.execCommand('copy'); } catch (e) { copied = false; }
      field.remove();
    }
    note(copied ? 'Link copied: ' + link.slice(link.indexOf('#')) : 'Copy this link: ' + link);
  }
  window.addEventListener('hashchange', function () {
    if (!ready || runKind === 'module') return;
    const point = linkedPoint();
    if (point === null) return;
    if (run) seekTo(point / 1e9);
    else startShow(point, !started);
  });
  fullPage.addEventListener('pointerenter', function () { fullPage.href = momentLink() || './'; });
  fullPage.addEventListener('focus', function () { fullPage.href = momentLink() || './'; });

  // ---- The hidden page: the show waits, a module plays on ----
  document.addEventListener('visibilitychange', function () {
    if (vexor) vexor._vexor_set_hidden(document.hidden ? 1 : 0);
  });

  // ---- Loading ----
  async function fetchBytes(url, onProgress) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(url + ': ' + response.status);
    // A compressed response announces fewer bytes than it gives: the
    // announced length only measures progress.
    const total = Number(response.headers.get('Content-Length')) || 0;
    if (!response.body || !total) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const chunks = [];
    let at = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      at += value.length;
      onProgress(Math.min(1, at / total));
    }
    const bytes = new Uint8Array(at);
    let offset = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, offset);
      offset += chunk.length;
    }
    return bytes;
  }
  function progress(fraction, text) {
    loadingBar.style.width = (100 * fraction).toFixed(1) + '%';
    if (text) loadingText.textContent = text;
  }

  async function loadInstance() {
    progress(0, 'Loading the program…');
    const wasm = await fetchBytes('vexor.wasm', function (f) { progress(0.7 * f); });
    const instance = await createVexor({ wasmBinary: wasm, page: null, print: function (line) { console.log(line); } });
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
    progress(0.7, 'Loading the pictures and the music…');
    const done = names.map(function () { return 0; });
    const loaded = await Promise.all(names.map(async function (name, i) {
      try {
        return await fetchBytes('data/' + name, function (f) {
          done[i] = f;
          progress(0.7 + 0.3 * done.reduce(function (a, b) { return a + b; }, 0) / names.length);
        });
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

  function track(promise, what, bytesAt) {
    const current = promise.then(function (code) {
      if (bytesAt) vexor._free(bytesAt);
      if (run !== current) return;
      run = null;
      if (audio) audio.flush();
      if (what.module) say(code ? what.module.name + ': not a module the player can load' : 'The module ' + what.module.name + ' has ended.');
      else say('The show has ended' + (code ? ' (exit code ' + code + ').' : '.'));
      startText.textContent = '';
      againButton.hidden = false;
      bigPlay.hidden = true;
      startBox.hidden = false;
      drawBar();
    });
    run = current;
    return current;
  }

  // The show from emulated time `from` (ns); held on its first frame until
  // played when `held`.
  async function startShow(from, held) {
    await stopRun();
    if (audio) {
      audio.clear();  // what the last run left queued fades out
      audio.hold(false);  // and a pause of the last run is over
    }
    runKind = 'show';
    module = null;
    paused = held;
    useMap(showMap);
    if (from > 0) posterWanted = false;
    againButton.hidden = true;
    bigPlay.hidden = false;
    if (!held) {
      startBox.hidden = true;
      started = true;
    }
    track(vexor.ccall('vexor_play_show', 'number', ['number', 'number'], [from, held ? 1 : 0], { async: true }), {});
    vexor._vexor_set_hidden(document.hidden ? 1 : 0);
    drawBar();
  }

  async function playModule(what) {
    if (runKind === 'show' && run) {
      const moment = answer(vexor._vexor_moment());
      const resolved = moment ? JSON.parse(withString(moment, function (at) { return answer(vexor._vexor_resolve(at)); })) : {};
      showPoint = resolved.at || 0;
    }
    startedAt = performance.now();
    firstFrameAt = 0;
    started = true;
    posterWanted = false;
    poster.hidden = true;
    startBox.hidden = true;
    await openAudio();
    await stopRun();
    if (audio) {
      audio.clear();
      audio.hold(false);
    }
    runKind = 'module';
    module = what;
    paused = false;
    seconds = 0;
    useMap(null);
    canvas.focus({ preventScroll: true });
    const bytesAt = copyIn(what.bytes);
    // The map of the song comes first (web_map), then the song.
    track(vexor.ccall('vexor_play_module', 'number', ['number', 'number'], [bytesAt, what.bytes.length], { async: true }),
          { module: what }, bytesAt);
    say('Playing ' + what.name);
  }

  async function backToShow() {
    const point = showPoint;
    showPoint = 0;
    await startShow(point, false);
    await openAudio();
  }

  async function playAgain() {
    begin();
    startedAt = performance.now();
    firstFrameAt = 0;
    await openAudio();
    if (module) await playModule(module);
    else await startShow(0, false);
  }

  // The bytes in the program's memory, to be freed by the caller.
  function copyIn(bytes) {
    const at = vexor._malloc(bytes.length || 1);
    vexor.HEAPU8.set(bytes, at);
    return at;
  }

  // ---- A module dropped or opened: the same player as vexor --mod ----
  async function dropFile(file) {
    if (!vexor || !ready) return 'the page is still loading';
    let refused = null;
    if (file.size === 0) refused = file.name + ' is empty: not a module';
    else if (file.size > kLargestModule) refused = file.name + ' is too large for a module (' + (file.size / 1048576).toFixed(1) + ' MiB; at most 4 MiB)';
    let bytes = null;
    if (!refused) {
      bytes = new Uint8Array(await file.arrayBuffer());
      const at = copyIn(bytes);
      // Straight to the export: ccall would take it for a second async call
      // while the run in progress waits for its retrace.
      const why = answer(vexor._vexor_check_module(at, bytes.length));
      vexor._free(at);
      if (why) refused = file.name + ': ' + why;
    }
    dropNote = refused || '';
    if (refused) {
      say(run ? statusLine.textContent.split(' — ')[0] : 'Not played');
      note(refused);
      return refused;
    }
    await playModule({ name: file.name, bytes: bytes });
    return 'playing';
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
  fileInput.addEventListener('change', function () {
    const file = fileInput.files[0];
    fileInput.value = '';
    if (file) dropFile(file);
  });

  // ---- Offline: a service worker keeps the site (sw.js) ----
  // (A sandboxed frame may not touch service workers at all.)
  try {
    if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
      const updating = !!navigator.serviceWorker.controller;
      let reloading = false;
      navigator.serviceWorker.register('sw.js').catch(function (error) { console.warn('no offline copy: ' + error.message); });
      navigator.serviceWorker.ready.then(function () { offlineReady = true; });
      // A new version took over: before anything plays, show it at once.
      navigator.serviceWorker.addEventListener('controllerchange', function () {
        if (!updating || started || reloading) return;
        reloading = true;
        location.reload();
      });
    }
  } catch (error) {
    console.warn('no offline copy: ' + error.message);
  }

  // ---- The test hook (tests/web): not part of the page a user sees ----
  window.vexorTest = {
    // Runs the show in deterministic mode as fast as it goes and returns the hashes.
    // With `inspector`, the chosen frames are hashed with the panels beside
    // them, as the frame files of --inspector are.
    hashRun: async function (chosen, audioSeconds, inspector) {
      await stopRun();
      const list = new Uint32Array(chosen);
      const at = vexor._malloc(list.byteLength || 4);
      vexor.HEAPU32.set(list, at >> 2);
      const begun = performance.now();
      const json = await vexor.ccall('vexor_hash_run', 'string', ['number', 'number', 'number', 'number'],
                                     [at, list.length, audioSeconds, inspector ? 1 : 0], { async: true });
      const elapsed = (performance.now() - begun) / 1000;
      vexor._free(at);
      const result = JSON.parse(json);
      result.seconds = elapsed;
      return result;
    },
    dropFile: dropFile,
    // The first picture after the run's start or last seek, and the pictures kept.
    shown: function () { return JSON.parse(answer(vexor._vexor_shown())); },
    recordPictures: function (count) { vexor._vexor_record_pictures(count); },
    outputPeak: function () { return audio ? audio.outputPeak() : Promise.resolve(-1); },
    // A seek to this many seconds; resolves to the milliseconds the program
    // took from the seek to its first frame there.
    timedSeek: async function (t) {
      const before = window.vexorTest.shown().seeks;
      vexor._vexor_seek(t);
      while (window.vexorTest.shown().seeks === before) await new Promise(function (r) { setTimeout(r, 5); });
      return window.vexorTest.shown().seekMs;
    },
    link: momentLink,
    lastLink: function () { return lastLink; },
    map: function () { return map; },
    stats: function () {
      const peak = audio ? audio.peak : 0;
      if (audio) audio.peak = 0;
      return {
        ready: ready,
        offlineReady: offlineReady,
        seconds: seconds,
        scene: scene,
        paused: paused,
        heldHidden: heldHidden,
        module: module ? module.name : null,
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
  if (embed) document.body.classList.add('embed');
  drawSoundButton();
  fit();
  loadingBox.hidden = false;
  loadInstance().then(async function (instance) {
    await fetchPackedFiles(instance);
    vexor = instance;
    instance.page = page;
    for (let i = 0; ; i++) {
      const name = instance.UTF8ToString(instance._vexor_control_name(i));
      if (!name) break;
      controlNumber[name] = i;
      controlName[i] = name;
    }
    if (instance._vexor_has_inspector()) {
      inspectorButton.hidden = false;
      document.body.classList.add('has-inspector');
    }
    progress(1, 'Finding the scenes…');
    // Let the page show that before the program maps the show.
    await new Promise(function (resolve) { requestAnimationFrame(function () { setTimeout(resolve, 0); }); });
    const seed = params.get('seed');
    showMap = JSON.parse(answer(instance._vexor_prepare(seed !== null && /^\d+$/.test(seed) ? Number(seed) : -1)));
    loadingBox.hidden = true;
    ready = true;
    fit();
    const point = linkedPoint();
    await startShow(point || 0, true);
    startText.textContent = embed ? '' : touch ? 'Tap to start' : 'Click or press a key to start';
    startBox.hidden = false;
    say(touch ? 'Ready. Open a module file to play it instead.' : 'Ready. Drop a module file on the picture, or open one, to play it instead.');
  }).catch(function (error) {
    loadingBox.hidden = true;
    say('vexor could not start: ' + error.message);
  });
})();
