// The web page in headless Chromium: it loads without console errors and
// shows the show at 4:3 with sound; its deterministic run renders the same
// frames and audio as the native build; a dropped module plays and refused
// files get a message; a data file missing on the server is named.
//
// node --experimental-websocket browser_test.mjs SITE_DIR RUN_HASHES DATA_DIR MODULE SCREENSHOT
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve, launch } from './chromium.mjs';

const [site, runHashes, dataDir, modulePath, screenshotPath] = process.argv.slice(2);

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

const server = await serve(site, { missing: ['data/vexor3.lzw'] });
const page = await launch();
try {
  const errors = [];
  page.on((method, params) => {
    if (method === 'Runtime.exceptionThrown') errors.push(params.exceptionDetails.exception?.description || params.exceptionDetails.text);
    if (method === 'Runtime.consoleAPICalled' && (params.type === 'error' || params.type === 'assert'))
      errors.push(params.args.map((a) => a.value ?? a.description).join(' '));
    if (method === 'Log.entryAdded' && params.entry.level === 'error') errors.push(params.entry.text + ' ' + (params.entry.url || ''));
  });
  await page.send('Runtime.enable');
  await page.send('Log.enable');
  await page.send('Page.enable');
  await page.send('Page.navigate', { url: server.url });
  await page.waitFor("window.vexorTest && vexorTest.stats().ready", 60);

  // 1. Bit for bit the native build.
  const native = JSON.parse(execFileSync(runHashes, [dataDir, String(kAudioSeconds), ...kFrames.map(String)]).toString());
  const web = await page.evaluate(`vexorTest.hashRun(${JSON.stringify(kFrames)}, ${kAudioSeconds})`);
  console.log(`deterministic run: ${web.frameCount} frames in ${web.seconds.toFixed(2)} s in the page`);
  check(Object.keys(native.frames).length === kFrames.length, 'the native run reached every chosen frame');
  for (const frame of kFrames)
    check(web.frames[frame] === native.frames[frame], `frame ${frame}`, `web ${web.frames[frame]}, native ${native.frames[frame]}`);
  for (const field of ['frameCount', 'allFrames', 'audioFrames', 'audio', 'exitCode'])
    check(web[field] === native[field], field, `web ${web[field]}, native ${native[field]}`);

  // 2. The show after a click: pictures on a 4:3 canvas, sound queued.
  const start = await page.evaluate("(() => { const r = document.getElementById('start').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
  await page.click(start[0], start[1]);
  await page.waitFor("vexorTest.stats().frames > 0", 20);
  const shown = await page.waitFor(`(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, 320, 200).data;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 4) colours.add(d[i] << 16 | d[i + 1] << 8 | d[i + 2]);
    const lit = [...colours].some((c) => c !== 0);
    return colours.size > 1 && lit && vexorTest.stats().seconds >= 6 ? colours.size : 0;
  })()`, 30);
  check(shown > 1, 'the canvas shows a picture', `${shown} colours`);
  const shot = await page.send('Page.captureScreenshot', { format: 'png' });
  writeFileSync(screenshotPath, Buffer.from(shot.data, 'base64'));
  const box = await page.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect(); return { w: r.width, h: r.height, x: r.x, right: innerWidth - r.right }; })()");
  check(Math.abs(box.w * 3 - box.h * 4) <= 4, 'the canvas is 4:3', `${box.w}x${box.h}`);
  check(Math.abs(box.x - box.right) <= 1, 'the canvas is centred', `${box.x} and ${box.right}`);
  const playing = await page.evaluate('vexorTest.stats()');
  check(playing.audioState === 'running' && playing.audioFrames > 44100 * 3, 'sound is queued', `${playing.audioFrames} frames, ${playing.audioState}`);
  check(errors.length === 0, 'no console errors', errors.join('; '));

  // Fullscreen by the button, F11 and double-click, each a toggle.
  const fullscreen = "document.fullscreenElement ? document.fullscreenElement.id : ''";
  const button = await page.evaluate("(() => { const r = document.getElementById('fullscreen').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
  await page.click(button[0], button[1]);
  check(await page.waitFor(fullscreen, 5) === 'stage', 'the button makes the picture fill the screen');
  for (const type of ['keyDown', 'keyUp'])
    await page.send('Input.dispatchKeyEvent', { type, code: 'F11', key: 'F11', windowsVirtualKeyCode: 122 });
  check(await page.waitFor(`!(${fullscreen})`, 5), 'F11 leaves fullscreen');
  for (const [type, clickCount] of [['mousePressed', 1], ['mouseReleased', 1], ['mousePressed', 2], ['mouseReleased', 2]])
    await page.send('Input.dispatchMouseEvent', { type, x: start[0], y: start[1], button: 'left', clickCount });
  check(await page.waitFor(fullscreen, 5) === 'stage', 'a double-click on the picture makes it fill the screen');
  const full = await page.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect(); return { w: r.width, h: r.height }; })()");
  check(Math.abs(full.w * 3 - full.h * 4) <= 4, 'fullscreen keeps 4:3', `${full.w}x${full.h}`);
  await page.evaluate('document.exitFullscreen()');

  // 3. Module drop: refused files leave the show playing; a module plays.
  const notes = 'not a module at all '.repeat(200);
  const refusals = [
    ['new File([], "empty.mod")', 'empty'],
    ['new File([new Uint8Array(5 << 20)], "huge.mod")', 'too large'],
    [`new File([new TextEncoder().encode("${notes}")], "notes.txt")`, 'notes.txt: ' + nativeRefusal(notes)],
  ];
  for (const [file, says] of refusals) {
    const answer = await page.evaluate(`vexorTest.dropFile(${file})`);
    const after = await page.evaluate('vexorTest.stats()');
    check(answer.includes(says) && after.status.includes(says), `refused ${file.slice(0, 30)}…`, `${answer} | ${after.status}`);
    check(after.running && !after.module, 'the show keeps playing');
  }
  const bytes = readFileSync(modulePath).toString('base64');
  const answer = await page.evaluate(`vexorTest.dropFile(new File([Uint8Array.from(atob("${bytes}"), (c) => c.charCodeAt(0))], "song.mod"))`);
  check(answer === 'playing', 'a dropped module starts', answer);
  await page.evaluate('vexorTest.stats()');  // resets the peak
  await sleep(2000);
  const module = await page.evaluate('vexorTest.stats()');
  check(module.running && module.module === 'song.mod', 'the module plays', module.status);
  check(module.peak > 1000, 'the module is heard', `peak ${module.peak}`);

  // A module that ends: the page says so and plays it again on request.
  const short = Buffer.from(shortModule()).toString('base64');
  const dropped = await page.evaluate(`vexorTest.dropFile(new File([Uint8Array.from(atob("${short}"), (c) => c.charCodeAt(0))], "short.mod"))`);
  check(dropped === 'playing', 'a short module starts', dropped);
  const ended = await page.waitFor("!vexorTest.stats().running && vexorTest.stats().status", 30);
  const again = await page.evaluate("(() => { const b = document.getElementById('again'); const r = b.getBoundingClientRect(); return b.hidden ? null : [r.x + r.width / 2, r.y + r.height / 2]; })()");
  check(ended.includes('short.mod has ended') && again !== null, 'the end is told and play again offered', ended);
  if (again) {
    await page.click(again[0], again[1]);
    const replay = await page.waitFor("vexorTest.stats().running && vexorTest.stats().module", 10);
    check(replay === 'short.mod', 'play again plays it again', replay);
  }
  check(errors.length === 0, 'no console errors', errors.join('; '));

  // 4. A data file missing on the server is named on the page.
  await page.send('Page.navigate', { url: server.url + '?missing' });
  await page.waitFor("window.vexorTest && vexorTest.stats().ready", 60);
  const missing = await page.evaluate('vexorTest.stats()');
  check(missing.missing.join() === 'vexor3.lzw' && missing.status.includes('vexor3.lzw'), 'a missing data file is named', missing.status);
} finally {
  await page.close();
  server.close();
}
console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
