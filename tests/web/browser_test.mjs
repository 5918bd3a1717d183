// The web page in headless Chromium: it loads without console errors and
// shows the show at 4:3 with sound; its deterministic run renders the same
// frames and audio as the native build; links to a moment open on the very
// frame `vexor --start-at` gives; the bar and the window's keys pause, seek
// and step; a hidden page holds and goes on where it was; the page fits a
// portrait phone, plays offline after one visit and can be installed; a
// dropped module shows the player view as natively and goes back to the
// show; refused files get a message; a data file missing on the server is
// named. The inspector: its panels beside the page's picture are those of
// `vexor --inspector` bit for bit, Tab and the bar's button show them, and
// a portrait phone leaves them out.
//
// node --experimental-websocket browser_test.mjs SITE_DIR RUN_HASHES DATA_DIR MODULE SCREENSHOT
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve, launch } from './chromium.mjs';

const [site, runHashes, dataDir, modulePath, screenshotPath] = process.argv.slice(2);
const shotDir = dirname(screenshotPath);

// Why `vexor --mod` refuses the file, as it tells the user.
function nativeRefusal(bytes) {
  const dir = mkdtempSync(join(tmpdir(), 'vexor-web-test-'));
  try {
    writeFileSync(join(dir, 'notes.txt'), bytes);
    execFileSync(join(dataDir, 'vexor'), ['--headless', '--mod', join(dir, 'notes.txt')], { stdio: 'pipe' });
    return 'accepted';
  } catch (error) {
    return error.stderr.toString().trim().split('notes.txt: ').pop();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The native build's hashes (tests/web/run_hashes_main.cpp).
function nativeHashes(...args) {
  return JSON.parse(execFileSync(runHashes, [dataDir, ...args.map(String)]).toString());
}

// The pixels of an 8-bit RGB PNG as frame files are written (no interlace),
// hashed as ImageHash (run_hashes.h) hashes a host picture: 64-bit FNV-1a
// over the width, the height and the RGB bytes, as 16 hex digits.
function pngImageHash(bytes) {
  const width = bytes.readUInt32BE(16), height = bytes.readUInt32BE(20);
  if (bytes[24] !== 8 || bytes[25] !== 2 || bytes[28] !== 0) throw new Error('not an 8-bit RGB PNG');
  const parts = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    if (type === 'IDAT') parts.push(bytes.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(parts));
  const stride = width * 3, rgb = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride, up = out - stride;
    for (let x = 0; x < stride; x++) {
      const a = x >= 3 ? rgb[out + x - 3] : 0, b = y > 0 ? rgb[up + x] : 0, c = x >= 3 && y > 0 ? rgb[up + x - 3] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[out + x] = (line[x] + predicted) & 0xFF;
    }
  }
  // In two 32-bit halves: h * (2^40 + 0x1B3) mod 2^64.
  let hi = 0xCBF29CE4, lo = 0x84222325;
  const step = (value) => {
    const l = (lo ^ value) >>> 0, product = l * 0x1B3;
    hi = (Math.imul(hi, 0x1B3) + Math.floor(product / 0x100000000) + (l << 8)) >>> 0;
    lo = product >>> 0;
  };
  step(width);
  step(height);
  for (let i = 0; i < rgb.length; i++) step(rgb[i]);
  return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
}

// The hashes of `vexor --headless --inspector --frame N` pictures (1920 x
// 1080: the frame at 1440 x 1080, the panels beside it), by frame number.
function nativeInspectorFrames(frames) {
  const dir = mkdtempSync(join(tmpdir(), 'vexor-web-test-'));
  try {
    execFileSync(join(dataDir, 'vexor'), ['--headless', '--inspector', ...frames.flatMap((n) => ['--frame', String(n)])],
                 { cwd: dir, stdio: 'pipe' });
    return Object.fromEntries(frames.map((n) => [n, pngImageHash(readFileSync(join(dir, `frame-${String(n).padStart(6, '0')}.png`)))]));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Frames across every scene (the run shows 9161), and the first 30 s of audio.
const kFrames = [0, 1, 250, 700, 1200, 1700, 2200, 2700, 3200, 3700, 4200, 4700, 5200,
                 5700, 6200, 6700, 7200, 7700, 8200, 8700, 9000, 9160];
const kAudioSeconds = 30;

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) failures++;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A 31-sample module of one pattern at speed 1: a looped square wave for
// 64 ticks, then the song goes back to its start and the player ends.
function shortModule() {
  const sampleBytes = 1000;
  const bytes = new Uint8Array(1084 + 1024 + sampleBytes);
  const word = (at, value) => { bytes[at] = value >> 8; bytes[at + 1] = value & 0xFF; };
  word(20 + 22, sampleBytes / 2);  // sample 1: length, volume, loop over all of it
  bytes[20 + 25] = 64;
  word(20 + 28, sampleBytes / 2);
  bytes[950] = 1;                  // song length; order 0 plays pattern 0
  bytes[951] = 127;
  bytes.set([0x4D, 0x2E, 0x4B, 0x2E], 1080);  // "M.K."
  bytes.set([0x01, 0xAC, 0x1F, 0x01], 1084);  // row 0: sample 1 at period 428, speed 1
  for (let i = 0; i < sampleBytes; i++) bytes[1084 + 1024 + i] = (i >> 4) & 1 ? 0x60 : 0xA0;
  return bytes;
}

// What the canvas shows, as one number (with its size).
const kCanvasHash = `(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let h = 2166136261;
  for (let i = 0; i < d.length; i += 4) h = Math.imul(h ^ d[i] ^ d[i + 1] << 8 ^ d[i + 2] << 16, 16777619) >>> 0;
  return c.width + 'x' + c.height + ':' + h;
})()`;
const stats = () => page.evaluate('vexorTest.stats()');
const shown = () => page.evaluate('vexorTest.shown()');

const server = await serve(site, { missing: ['data/vexor3.lzw'] });
const page = await launch();
const errors = [];
let newSite = null;  // a copy of the site as a new version of it
// A fresh load of the page (never a jump within the one open).
async function open(url) {
  await page.send('Page.navigate', { url: 'about:blank' });
  await page.send('Page.navigate', { url });
  await page.waitFor("window.vexorTest && vexorTest.stats().ready && vexorTest.stats().running", 60);
}
try {
  page.on((method, params) => {
    if (method === 'Runtime.exceptionThrown') errors.push(params.exceptionDetails.exception?.description || params.exceptionDetails.text);
    if (method === 'Runtime.consoleAPICalled' && (params.type === 'error' || params.type === 'assert'))
      errors.push(params.args.map((a) => a.value ?? a.description).join(' '));
    if (method === 'Log.entryAdded' && params.entry.level === 'error') errors.push(params.entry.text + ' ' + (params.entry.url || ''));
  });
  await page.send('Runtime.enable');
  await page.send('Log.enable');
  await page.send('Page.enable');
  await page.send('Network.enable');
  await open(server.url);

  // 1. Bit for bit the native build.
  const native = nativeHashes(kAudioSeconds, ...kFrames);
  const web = await page.evaluate(`vexorTest.hashRun(${JSON.stringify(kFrames)}, ${kAudioSeconds})`);
  console.log(`deterministic run: ${web.frameCount} frames in ${web.seconds.toFixed(2)} s in the page`);
  check(Object.keys(native.frames).length === kFrames.length, 'the native run reached every chosen frame');
  for (const frame of kFrames)
    check(web.frames[frame] === native.frames[frame], `frame ${frame}`, `web ${web.frames[frame]}, native ${native.frames[frame]}`);
  for (const field of ['frameCount', 'allFrames', 'audioFrames', 'audio', 'exitCode'])
    check(web[field] === native[field], field, `web ${web[field]}, native ${native[field]}`);
  // With the inspector beside the picture (the grid's page flips, the
  // fade's palette writes): the page's pictures are the native files'.
  const kInspectorFrames = [3000, 4300];
  const webPanels = await page.evaluate(`vexorTest.hashRun(${JSON.stringify(kInspectorFrames)}, 0, true)`);
  const nativePanels = nativeInspectorFrames(kInspectorFrames);
  for (const frame of kInspectorFrames)
    check(webPanels.frames[frame] === nativePanels[frame], `frame ${frame} with the inspector as \`vexor --inspector\` draws it`,
          `web ${webPanels.frames[frame]}, native ${nativePanels[frame]}`);

  // 2. Before the start: the poster and a play button; the show after a
  // click: pictures on a 4:3 canvas, sound queued.
  const poster = await page.evaluate("(() => { const p = document.getElementById('poster'); return !p.hidden && p.complete && p.naturalWidth; })()");
  check(poster === 320, 'a poster waits for the start', String(poster));
  const start = await page.centre('#start');
  await page.click(start[0], start[1]);
  await page.waitFor("vexorTest.stats().frames > 0", 20);
  const lit = await page.waitFor(`(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, 320, 200).data;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 4) colours.add(d[i] << 16 | d[i + 1] << 8 | d[i + 2]);
    const lit = [...colours].some((c) => c !== 0);
    return colours.size > 1 && lit && vexorTest.stats().seconds >= 6 ? colours.size : 0;
  })()`, 30);
  check(lit > 1, 'the canvas shows a picture', `${lit} colours`);
  check(await page.evaluate("document.getElementById('poster').hidden"), 'the poster is gone');
  const shot = await page.send('Page.captureScreenshot', { format: 'png' });
  writeFileSync(screenshotPath, Buffer.from(shot.data, 'base64'));
  const box = await page.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect(); return { w: r.width, h: r.height, x: r.x, right: innerWidth - r.right }; })()");
  check(Math.abs(box.w * 3 - box.h * 4) <= 4, 'the canvas is 4:3', `${box.w}x${box.h}`);
  check(Math.abs(box.x - box.right) <= 1, 'the canvas is centred', `${box.x} and ${box.right}`);
  const playing = await stats();
  check(playing.audioState === 'running' && playing.audioFrames > 44100 * 3, 'sound is queued', `${playing.audioFrames} frames, ${playing.audioState}`);
  const bar = await page.evaluate(`[...document.querySelectorAll('#buttons button')].filter((b) => !b.hidden && b.offsetParent)
    .map((b) => b.getAttribute('aria-label') || b.textContent.trim())`);
  check(bar.every(Boolean) && bar.includes('Pause') && bar.includes('Copy link to this moment'), 'the bar has labelled buttons', bar.join(', '));
  const time = await page.evaluate("document.getElementById('time').textContent");
  check(/^\d:\d\d \/ 2:13$/.test(time), 'the bar shows the time and the total', time);
  check(errors.length === 0, 'no console errors', errors.join('; '));

  // Fullscreen by the button, F11 and double-click, each a toggle.
  const fullscreen = "document.fullscreenElement ? document.fullscreenElement.id : ''";
  const button = await page.centre('#fullscreen');
  await page.click(button[0], button[1]);
  check(await page.waitFor(fullscreen, 5) === 'player', 'the button makes the player fill the screen');
  await page.key('F11');
  check(await page.waitFor(`!(${fullscreen})`, 5), 'F11 leaves fullscreen');
  for (const [type, clickCount] of [['mousePressed', 1], ['mouseReleased', 1], ['mousePressed', 2], ['mouseReleased', 2]])
    await page.send('Input.dispatchMouseEvent', { type, x: start[0], y: start[1], button: 'left', clickCount });
  check(await page.waitFor(fullscreen, 5) === 'player', 'a double-click on the picture makes it fill the screen');
  const full = await page.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect(); return { w: r.width, h: r.height }; })()");
  check(Math.abs(full.w * 3 - full.h * 4) <= 4, 'fullscreen keeps 4:3', `${full.w}x${full.h}`);
  await page.evaluate('document.exitFullscreen()');
  await sleep(500);
  check(!(await stats()).paused, 'a double-click leaves the show playing');

  // 3. Space pauses: the time and the picture stay, the worklet sends silence.
  await page.key('Space');
  await page.waitFor('vexorTest.stats().paused', 5);
  await sleep(300);  // the sound fades out
  const before = await stats();
  const pictureBefore = await page.evaluate(kCanvasHash);
  await page.evaluate('vexorTest.outputPeak()');
  await sleep(1000);
  const after = await stats();
  const peak = await page.evaluate('vexorTest.outputPeak()');
  check(after.seconds === before.seconds && after.frames === before.frames && after.audioFrames === before.audioFrames,
        'paused, the time and the frames stand still', `${before.seconds} -> ${after.seconds}, ${before.frames} -> ${after.frames} frames`);
  check(await page.evaluate(kCanvasHash) === pictureBefore, 'paused, the picture stays');
  check(peak === 0, 'paused, the audio worklet sends silence', `peak ${peak}`);
  check(/paused/.test(after.status) && await page.evaluate("document.getElementById('play').getAttribute('aria-label')") === 'Play',
        'the bar says paused', after.status);

  // Frame steps while paused: '.' one on, ',' one back to the same picture.
  const at = (await shown()).frame;
  await page.key('Period');
  const on = await page.waitFor(`vexorTest.shown().frame === ${at + 1} && vexorTest.shown().frame`, 10);
  check(on === at + 1, "'.' steps one frame on", `${at} -> ${on}`);
  await page.key('Comma');
  const back = await page.waitFor(`vexorTest.shown().frame === ${at} && vexorTest.shown().frame`, 10);
  check(back === at && (await stats()).paused, "',' steps one frame back, still paused", `${back}`);
  check(await page.evaluate(kCanvasHash) === pictureBefore, 'a step back shows the very picture again');

  // Tab shows the inspector beside the picture, which keeps its 4:3; the
  // panels follow a step on and come back with the step back.
  const kPanelsHash = kCanvasHash.replace("'screen'", "'panels'");
  await page.key('Tab');
  const opened = await page.waitFor(`vexorTest.shown().inspector && document.getElementById('panels').width > 1 && (() => {
    const box = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
    return { screen: box('screen'), panels: box('panels'), pressed: document.getElementById('inspector').getAttribute('aria-pressed') };
  })()`, 10);
  check(!!opened && opened.pressed === 'true', 'Tab opens the inspector', JSON.stringify(opened));
  if (opened) {
    const { screen, panels } = opened;
    check(Math.abs(screen.w * 3 - screen.h * 4) <= 4 && panels.x >= screen.x + screen.w - 1 && Math.abs(panels.h - screen.h) <= 1 &&
          Math.abs(panels.w * 9 - panels.h * 4) <= 9, 'the panels stand beside the 4:3 picture, as tall as it', JSON.stringify(opened));
  }
  const panelsAt = await page.evaluate(kPanelsHash);
  const inspectorShot = await page.send('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(shotDir, 'inspector.png'), Buffer.from(inspectorShot.data, 'base64'));
  await page.key('Period');
  await page.waitFor(`vexorTest.shown().frame === ${at + 1}`, 10);
  const panelsOn = await page.waitFor(`(${kPanelsHash}) !== ${JSON.stringify(panelsAt)} && (${kPanelsHash})`, 5);
  check(!!panelsOn, "'.' draws the panels of the next frame");
  await page.key('Comma');
  await page.waitFor(`vexorTest.shown().frame === ${at}`, 10);
  const panelsBack = await page.waitFor(`(${kPanelsHash}) === ${JSON.stringify(panelsAt)}`, 5);
  check(panelsBack, "',' back to the frame draws its panels again, pixel for pixel");
  const inspectorButton = await page.centre('#inspector');
  await page.click(inspectorButton[0], inspectorButton[1]);
  const closed = await page.waitFor(`!vexorTest.shown().inspector && document.getElementById('panels').hidden &&
    document.getElementById('inspector').getAttribute('aria-pressed') === 'false'`, 5);
  check(closed, "the bar's Inspector button closes it");
  await page.evaluate("document.getElementById('screen').focus()");

  // The link to this moment opens on this frame.
  const link = await page.evaluate('vexorTest.link()');
  check(/#t=\d+:\d\d(\.\d+)?$/.test(link), 'a link to this moment', link);

  await page.key('Space');
  await page.waitFor(`!vexorTest.stats().paused && vexorTest.stats().seconds > ${after.seconds + 0.5}`, 10);
  check(true, 'Space plays on');

  // '?' lists the keys; Escape closes the list and stays out of the show.
  await page.send('Input.dispatchKeyEvent', { type: 'keyDown', code: 'Slash', key: '?', windowsVirtualKeyCode: 191, modifiers: 8 });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', code: 'Slash', key: '?', windowsVirtualKeyCode: 191, modifiers: 8 });
  check(await page.waitFor("document.getElementById('keys').open", 5), "'?' shows the keys");
  await page.key('Escape');
  check(await page.waitFor("!document.getElementById('keys').open && vexorTest.stats().running", 5), 'Escape closes the list, the show plays on');
  // M mutes and unmutes (the sound goes on underneath, for the clock).
  await page.key('KeyM');
  check(await page.evaluate("document.getElementById('mute').getAttribute('aria-pressed')") === 'true', 'M mutes');
  await page.key('KeyM');
  check(await page.evaluate("document.getElementById('mute').getAttribute('aria-pressed')") === 'false', 'M again unmutes');

  // 4. A click on the strip seeks to that scene; PageDown to the next.
  const strip = await page.evaluate(`(() => {
    const m = vexorTest.map(), r = document.getElementById('strip').getBoundingClientRect();
    const i = m.marks.findIndex((s) => s.alias === 'cubes');
    const middle = (m.marks[i].at + m.marks[i + 1].at) / 2;
    return { x: r.x + r.width * middle / m.end, y: r.y + r.height / 2, titles: m.marks.map((s) => s.title), count: m.marks.length };
  })()`);
  check(strip.count === 10, 'the strip has the ten scenes', strip.titles.join(', '));
  await page.click(strip.x, strip.y);
  check(await page.waitFor("vexorTest.stats().scene === 'Twin Cubes' && vexorTest.stats().scene", 10) === 'Twin Cubes', 'a click on the strip seeks into that scene');
  await page.evaluate("document.getElementById('screen').focus()");
  await page.key('PageDown');
  check(await page.waitFor("vexorTest.stats().scene === 'Greetings' && vexorTest.stats().scene", 10) === 'Greetings', 'PageDown reaches the next scene');
  const current = await page.evaluate("document.querySelector('.segment.current') && document.getElementById('scene-name').textContent");
  check(current === 'Greetings', 'the strip marks the scene', current);

  // 5. A hidden page holds the show and goes on where it was, without a burst.
  // Another tab in front hides this one, as a viewer switching tabs does.
  let otherTab = null;
  const hide = async (hidden) => {
    if (hidden) {
      otherTab = (await page.send('Target.createTarget', { url: 'about:blank' })).targetId;
    } else {
      await page.send('Page.bringToFront');
      await page.send('Target.closeTarget', { targetId: otherTab });
    }
  };
  await hide(true);
  await page.waitFor('vexorTest.stats().heldHidden', 5);
  const hidden = await stats();
  await sleep(1500);
  const stillHidden = await stats();
  check(stillHidden.seconds === hidden.seconds && stillHidden.audioFrames === hidden.audioFrames,
        'hidden, the show holds (picture and sound)', `${hidden.seconds} -> ${stillHidden.seconds}`);
  await hide(false);
  await page.waitFor(`!vexorTest.stats().heldHidden && vexorTest.stats().seconds > ${hidden.seconds}`, 5);
  await sleep(500);
  const shownAgain = await stats();
  check(shownAgain.seconds - hidden.seconds < 1.2, 'shown again, it goes on where it was (no catch-up)',
        `${hidden.seconds} -> ${shownAgain.seconds} half a second after`);
  check(errors.length === 0, 'no console errors', errors.join('; '));

  // 6. Links: #cubes and #t=1:27.5 open on the first frame of `vexor --start-at`.
  for (const point of ['cubes', '1:27.5']) {
    const expected = nativeHashes(0, '--start-at', point);
    await open(server.url + '?seed=0#' + (point.includes(':') ? 't=' + point : point));
    const first = (await page.waitFor('vexorTest.shown().first && vexorTest.shown().first.width && vexorTest.shown()', 20)).first;
    check(first.frame === expected.firstFrame && first.hash === expected.firstHash, `a link to ${point} opens on the frame of --start-at ${point}`,
          `web frame ${first.frame} ${first.hash}, native ${expected.firstFrame} ${expected.firstHash}`);
    check((await stats()).paused && await page.evaluate("!document.getElementById('start').hidden"), 'ready to play there');
  }
  // The copied link of step 3 opens on the frame it was copied at.
  await open(link);
  const linked = (await page.waitFor('vexorTest.shown().first && vexorTest.shown().first.width && vexorTest.shown()', 20)).first;
  check(linked.frame === at, 'the link to a moment opens on its frame', `${link}: frame ${linked.frame}, copied at ${at}`);
  await page.evaluate("location.hash = 'greetings'");
  check(await page.waitFor("vexorTest.stats().scene === 'Greetings' && vexorTest.stats().scene", 10) === 'Greetings', 'a new link on the open page goes there');

  // Escape reaches the show: on the last picture it ends the show.
  await open(server.url + '#end');
  const endStart = await page.centre('#start');
  await page.click(endStart[0], endStart[1]);
  await page.waitFor("!vexorTest.stats().paused && vexorTest.stats().scene === 'End Picture'", 10);
  await sleep(1500);  // the show looks for Escape once the picture is up
  await page.key('Escape');
  const ended = await page.waitFor("!vexorTest.stats().running && vexorTest.stats().status", 10);
  check(ended.includes('The show has ended'), 'Escape reaches the show, which ends on it', ended);

  // 7. Offline after one visit, and installable.
  await page.waitFor('vexorTest.stats().offlineReady', 30);
  const installable = await page.send('Page.getInstallabilityErrors').catch((error) => ({ error: error.message }));
  check(installable.installabilityErrors && installable.installabilityErrors.length === 0, 'the page can be installed as an app',
        JSON.stringify(installable));
  await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await open(server.url);
  const offlineStart = await page.centre('#start');
  await page.click(offlineStart[0], offlineStart[1]);
  const offline = await page.waitFor('vexorTest.stats().seconds > 1 && vexorTest.stats()', 20);
  check(offline.running && offline.missing.length === 0, 'with the network gone the page loads and plays', offline.status);
  await page.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  check(errors.length === 0, 'no console errors', errors.join('; '));

  // A new version of the site (here a mark in the page, and its service
  // worker made again as the build makes it) replaces the kept one at the
  // next visit.
  const oldCopy = await page.evaluate('caches.keys()');
  newSite = mkdtempSync(join(tmpdir(), 'vexor-site-'));
  cpSync(site, newSite, { recursive: true });
  writeFileSync(join(newSite, 'index.html'), readFileSync(join(site, 'index.html'), 'utf8').replace('</body>', '<!-- a new version -->\n</body>'));
  const webDir = fileURLToPath(new URL('../../web/', import.meta.url));
  execFileSync('cmake', [`-DSITE=${newSite}`, `-DTEMPLATE=${join(webDir, 'sw.js.in')}`, '-P', join(webDir, 'make_sw.cmake')]);
  server.setRoot(newSite);
  await page.send('Page.navigate', { url: 'about:blank' });
  await page.send('Page.navigate', { url: server.url });
  await page.waitFor("document.body && document.body.innerHTML.includes('a new version') && window.vexorTest && vexorTest.stats().ready", 30);
  const newCopy = await page.evaluate('caches.keys()');
  check(oldCopy.length === 1 && newCopy.length === 1 && newCopy[0] !== oldCopy[0], 'a new version of the site replaces the kept copy at the next visit',
        `${oldCopy} -> ${newCopy}`);

  // 8. A portrait phone: picture and bar without scrolling, started by a tap.
  await page.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 2, mobile: true });
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await open(server.url);
  const phone = await page.evaluate(`(() => {
    const r = (id) => { const b = document.getElementById(id).getBoundingClientRect(); return { width: b.width, height: b.height, top: b.top, bottom: b.bottom }; };
    const buttons = [...document.querySelectorAll('#buttons button')].filter((b) => !b.hidden && b.offsetParent).map((b) => b.getBoundingClientRect());
    return { scroll: document.documentElement.scrollHeight - innerHeight, wide: document.documentElement.scrollWidth - innerWidth,
             canvas: r('screen'), bar: r('bar'), height: innerHeight,
             smallest: Math.min(...buttons.map((b) => Math.min(b.width, b.height))),
             inspector: !!document.getElementById('inspector').offsetParent,
             inside: buttons.every((b) => b.bottom <= innerHeight && b.right <= innerWidth) };
  })()`);
  const phoneShot = await page.send('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(shotDir, 'phone.png'), Buffer.from(phoneShot.data, 'base64'));
  check(phone.scroll <= 0 && phone.wide <= 0, 'a portrait phone needs no scrolling', `${phone.scroll} px down, ${phone.wide} px across`);
  check(phone.canvas.width >= 380 && phone.canvas.bottom <= phone.bar.top + 1 && phone.bar.bottom <= phone.height && phone.inside,
        'the picture fills the width with the bar below it', `canvas ${phone.canvas.width}x${phone.canvas.height}, bar ${phone.bar.top}-${phone.bar.bottom} of ${phone.height}`);
  check(phone.smallest >= 44, 'the buttons are large enough for a finger', `${phone.smallest} px`);
  check(!phone.inspector, 'a portrait phone has no inspector button (no room beside the picture)');
  const tapAt = await page.centre('#big-play');
  await page.tap(tapAt[0], tapAt[1]);
  check(await page.waitFor('!vexorTest.stats().paused && vexorTest.stats().seconds > 1', 20), 'a tap starts the show');
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: false });
  await page.send('Emulation.clearDeviceMetricsOverride');

  // 9. ?embed: the picture with a slim bar.
  await page.send('Emulation.setDeviceMetricsOverride', { width: 560, height: 460, deviceScaleFactor: 1, mobile: false });
  await open(server.url + '?embed#dedication');
  const embed = await page.evaluate(`(() => ({
    scroll: document.documentElement.scrollHeight - innerHeight,
    copy: getComputedStyle(document.getElementById('copy')).display,
    full: getComputedStyle(document.getElementById('full-page')).display,
    play: !!document.getElementById('play').offsetParent }))()`);
  check(embed.scroll <= 0 && embed.copy === 'none' && embed.full !== 'none' && embed.play, 'an embedded page shows a slim bar', JSON.stringify(embed));
  const embedShot = await page.send('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(shotDir, 'embed.png'), Buffer.from(embedShot.data, 'base64'));
  await page.send('Emulation.clearDeviceMetricsOverride');

  // 10. Module drop: refused files leave the show playing; a module plays
  // in the player view, its pictures those of `vexor --mod`.
  await open(server.url);
  const go = await page.centre('#start');
  await page.click(go[0], go[1]);
  await page.waitFor('vexorTest.stats().seconds > 1', 20);
  const notes = 'not a module at all '.repeat(200);
  const refusals = [
    ['new File([], "empty.mod")', 'empty'],
    ['new File([new Uint8Array(5 << 20)], "huge.mod")', 'too large'],
    [`new File([new TextEncoder().encode("${notes}")], "notes.txt")`, 'notes.txt: ' + nativeRefusal(notes)],
  ];
  for (const [file, says] of refusals) {
    const answer = await page.evaluate(`vexorTest.dropFile(${file})`);
    const later = await stats();
    check(answer.includes(says) && later.status.includes(says), `refused ${file.slice(0, 30)}…`, `${answer} | ${later.status}`);
    check(later.running && !later.module, 'the show keeps playing');
  }
  const showAt = (await stats()).seconds;
  const bytes = readFileSync(modulePath).toString('base64');
  const answer = await page.evaluate(`vexorTest.dropFile(new File([Uint8Array.from(atob("${bytes}"), (c) => c.charCodeAt(0))], "song.mod"))`);
  check(answer === 'playing', 'a dropped module starts', answer);
  await page.waitFor('vexorTest.stats().seconds > 2', 20);
  await stats();  // resets the peak
  await sleep(1000);
  const module = await stats();
  check(module.running && module.module === 'song.mod', 'the module plays', module.status);
  check(module.peak > 1000, 'the module is heard', `peak ${module.peak}`);
  const view = await page.evaluate(kCanvasHash);
  check(/^(480x360|960x720):/.test(view), 'the canvas shows the player view', view);
  const songMap = await page.evaluate('vexorTest.map()');
  check(songMap && songMap.kind === 'orders' && songMap.marks.length > 1 && songMap.end > 10, 'the bar has the song positions and its length',
        songMap ? `${songMap.marks.length} positions, ${songMap.end} s` : 'none');
  await page.evaluate('vexorTest.recordPictures(30)');
  const recorded = (await page.waitFor('vexorTest.shown().recorded.length === 30 && vexorTest.shown()', 20)).recorded;
  const scale = recorded[0].width / 480;
  const frames = recorded.map((p) => p.frame);
  const wanted = [];
  for (let n = Math.min(...frames) - 8; n <= Math.max(...frames); n++) wanted.push(n);
  const nativeView = nativeHashes(0, '--mod', modulePath, '--view-scale', scale, ...wanted);
  // The page shows what is heard: the view of a few frames back.
  const matched = recorded.filter((p) => {
    for (let back = 0; back < 8; back++) if (nativeView.frames[p.frame - back] === p.hash) return true;
    return false;
  });
  check(matched.length === recorded.length, 'the player view draws the pictures of vexor --mod', `${matched.length} of ${recorded.length} at scale ${scale}`);
  check(errors.length === 0, 'no console errors', errors.join('; '));

  // Music plays on in a hidden tab, as music players do.
  await hide(true);
  const hiddenModule = await stats();
  await sleep(1500);
  const stillPlaying = await stats();
  await hide(false);
  check(stillPlaying.seconds > hiddenModule.seconds + 1 && !stillPlaying.heldHidden, 'hidden, a module plays on',
        `${hiddenModule.seconds} -> ${stillPlaying.seconds}`);

  // Its bar: pause, then Escape goes back to the show where it was.
  await page.key('Space');
  await page.waitFor('vexorTest.stats().paused', 5);
  const heldModule = await stats();
  await sleep(600);
  check((await stats()).seconds === heldModule.seconds, 'a module pauses');
  await page.key('Escape');
  const backToShow = await page.waitFor('vexorTest.stats().running && !vexorTest.stats().module && vexorTest.stats()', 20);
  check(backToShow.seconds >= showAt - 1 && backToShow.seconds < showAt + 3, 'Escape goes back to the show where it was',
        `left at ${showAt}, back at ${backToShow.seconds}`);
  await sleep(1000);
  await page.evaluate('vexorTest.outputPeak()');
  await sleep(1000);
  const heard = await page.evaluate('vexorTest.outputPeak()');
  check(heard > 0.01 && !(await stats()).paused, 'the show is heard again (the module was left paused)', `worklet peak ${heard}`);
  await page.waitFor("/^320x200:/.test(" + kCanvasHash + ")", 10);

  // A module that ends: the page says so and plays it again on request.
  const short = Buffer.from(shortModule()).toString('base64');
  const dropped = await page.evaluate(`vexorTest.dropFile(new File([Uint8Array.from(atob("${short}"), (c) => c.charCodeAt(0))], "short.mod"))`);
  check(dropped === 'playing', 'a short module starts', dropped);
  const songEnded = await page.waitFor("!vexorTest.stats().running && vexorTest.stats().status", 30);
  const again = await page.centre('#again');
  check(songEnded.includes('short.mod has ended') && again !== null, 'the end is told and play again offered', songEnded);
  if (again) {
    await page.click(again[0], again[1]);
    const replay = await page.waitFor("vexorTest.stats().running && vexorTest.stats().module", 10);
    check(replay === 'short.mod', 'play again plays it again', replay);
  }
  check(errors.length === 0, 'no console errors', errors.join('; '));

  // 11. A data file missing on the server is named on the page (past the
  // offline copy, which has them all).
  await page.send('Network.setBypassServiceWorker', { bypass: true });
  await page.send('Page.navigate', { url: server.url + '?missing' });
  await page.waitFor("window.vexorTest && vexorTest.stats().ready", 60);
  const missing = await stats();
  check(missing.missing.join() === 'vexor3.lzw' && missing.status.includes('vexor3.lzw'), 'a missing data file is named', missing.status);

  // A slow network: the page shows how far the loading is.
  await page.send('Network.emulateNetworkConditions', { offline: false, latency: 100, downloadThroughput: 200 * 1024, uploadThroughput: -1 });
  await page.send('Page.navigate', { url: 'about:blank' });
  await page.send('Page.navigate', { url: server.url });
  const loading = await page.waitFor(`(() => {
    const box = document.getElementById('loading'), bar = document.querySelector('#loading-bar div');
    if (!box || !bar) return false;  // the page itself is on its way
    const part = parseFloat(bar.style.width);
    return !box.hidden && getComputedStyle(box).opacity === '1' && part > 0 && part < 100 && document.getElementById('loading-text').textContent + ' ' + part + ' %';
  })()`, 30);
  check(!!loading, 'a slow network shows the loading progress', loading);
  await page.waitFor("window.vexorTest && vexorTest.stats().ready", 60);
  await page.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
} finally {
  await page.close();
  server.close();
  if (newSite) rmSync(newSite, { recursive: true, force: true });
}
console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
