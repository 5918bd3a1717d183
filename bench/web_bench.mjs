// The web page against the native build, side by side in one run on this
// machine: the whole show rendered in deterministic mode (browser vs native),
// seeks to the same points (the page's replay from power-on to its first
// frame there against the native one of bench/seek_bench.cpp), the page's
// start-up to its first frame after the click, the site's size, and the CPU
// the page takes while playing in real time with its bar shown.
//
// node --experimental-websocket web_bench.mjs SITE_DIR RUN_HASHES DATA_DIR [NATIVE_BENCH]
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { serve, launch } from '../tests/web/chromium.mjs';

const [site, runHashes, dataDir, nativeBench] = process.argv.slice(2);
// Seek points in tenths of a second, as bench/seek_bench.cpp has them.
const kSeekPoints = [100, 450, 879, 1300, 1325];
const kRuns = 3;
const kPlaySeconds = 20;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// CPU seconds (user + system) of a process, from /proc.
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // clock ticks, 100 a second
}
// CPU seconds of each thread of a process, by thread name.
function threadSeconds(pid) {
  const byName = {};
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      // The main thread carries the process's name.
      const name = tid === String(pid) ? 'main' : readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
      const fields = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8').split(') ')[1].split(' ');
      byName[name] = (byName[name] || 0) + (Number(fields[11]) + Number(fields[12])) / 100;
    } catch { /* gone */ }
  }
  return byName;
}

// The Chromium processes started by this browser, by their --type.
function chromiumProcesses(browserPid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ');
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      const type = /--type=([a-z-]+)/.exec(cmdline)?.[1] || 'browser';
      if (Number(entry) === browserPid || isDescendant(Number(stat[1]), browserPid)) found.push({ pid: Number(entry), type, cmdline });
    } catch { /* gone */ }
  }
  return found;
}
function isDescendant(parent, ancestor) {
  for (let pid = parent; pid > 1;) {
    if (pid === ancestor) return true;
    try {
      pid = Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
    } catch {
      return false;
    }
  }
  return false;
}

function siteSize() {
  let total = 0, wasm = 0;
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const s = statSync(path);
      if (s.isDirectory()) walk(path);
      else {
        total += s.size;
        if (name.endsWith('.wasm')) wasm += s.size;
      }
    }
  };
  walk(site);
  return { total, wasm };
}

const server = await serve(site);
const page = await launch();
try {
  await page.send('Page.enable');
  await page.send('Performance.enable');
  const loadStart = Date.now();
  await page.send('Page.navigate', { url: server.url });
  await page.waitFor('window.vexorTest && vexorTest.stats().ready', 60);
  const loadSeconds = (Date.now() - loadStart) / 1000;

  // Seeks while paused (the page opens held on its first frame): the
  // program's own time from the seek to its first frame there.
  // Each point in turn on both sides, so that the machine's load weighs alike.
  const pageSeeks = {}, nativeSeeks = {};
  for (const point of kSeekPoints) {
    const times = [];
    for (let i = 0; i < kRuns; i++) times.push(await page.evaluate(`vexorTest.timedSeek(${point / 10})`));
    pageSeeks[point] = median(times);
    if (!nativeBench) continue;
    const report = JSON.parse(execFileSync(nativeBench, [`--benchmark_filter=BM_ReplayTo/${point}/1/`, '--benchmark_format=json',
                                                         `--benchmark_repetitions=${kRuns}`, '--benchmark_report_aggregates_only=true']).toString());
    const found = report.benchmarks.find((b) => b.aggregate_name === 'median');
    if (found) nativeSeeks[point] = found.real_time;
  }

  // The whole show, deterministic, as fast as each goes.
  const native = [], web = [];
  for (let i = 0; i < kRuns; i++) {
    const t = process.hrtime.bigint();
    execFileSync(runHashes, [dataDir, '30']);
    native.push(Number(process.hrtime.bigint() - t) / 1e9);
    web.push((await page.evaluate('vexorTest.hashRun([], 30)')).seconds);
  }

  // Start-up: from the click to the first frame on the canvas.
  const start = await page.evaluate("(() => { const r = document.getElementById('start').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
  await page.click(start[0], start[1]);
  await page.waitFor('vexorTest.stats().firstFrameAt > 0', 20);
  const s = await page.evaluate('vexorTest.stats()');
  const firstFrame = (s.firstFrameAt - s.startedAt) / 1000;

  // Real time: the renderer process (the page's main thread, its audio
  // worklet and its compositor) and the main thread's own task time.
  await sleep(2000);
  const renderers = chromiumProcesses(page.pid).filter((p) => p.type === 'renderer' && !p.cmdline.includes('--extension-process'));
  const others = chromiumProcesses(page.pid).filter((p) => p.type !== 'renderer');
  const metric = async (name) => (await page.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const before = renderers.map((p) => cpuSeconds(p.pid));
  const threadsBefore = renderers.map((p) => threadSeconds(p.pid));
  const othersBefore = others.map((p) => cpuSeconds(p.pid));
  const taskBefore = await metric('TaskDuration');
  const framesBefore = (await page.evaluate('vexorTest.stats()')).frames;
  const t0 = Date.now();
  await sleep(kPlaySeconds * 1000);
  const wall = (Date.now() - t0) / 1000;
  const renderer = renderers.reduce((sum, p, i) => sum + cpuSeconds(p.pid) - before[i], 0);
  const threads = {};
  renderers.forEach((p, i) => {
    for (const [name, value] of Object.entries(threadSeconds(p.pid)))
      threads[name] = (threads[name] || 0) + value - (threadsBefore[i][name] || 0);
  });
  const pageThreads = (threads.main || 0) + Object.entries(threads)
    .filter(([name]) => /audio/i.test(name)).reduce((sum, [, v]) => sum + v, 0);
  const rest = others.reduce((sum, p, i) => { try { return sum + cpuSeconds(p.pid) - othersBefore[i]; } catch { return sum; } }, 0);
  const task = (await metric('TaskDuration')) - taskBefore;
  const after = await page.evaluate('vexorTest.stats()');
  const size = siteSize();

  const ratio = median(web) / median(native);
  const kib = (n) => (n / 1024).toFixed(0) + ' KiB';
  console.log('vexor web benchmark (this machine, one run)');
  console.log(`  whole show, deterministic: native ${median(native).toFixed(2)} s, browser ${median(web).toFixed(2)} s (median of ${kRuns}): browser/native ${ratio.toFixed(2)}x (goal under 3x)`);
  console.log('  seeks (median of ' + kRuns + ', ms): ' + kSeekPoints.map((p) => {
    const native = nativeSeeks[p];
    return `to ${(p / 10).toFixed(1)} s page ${pageSeeks[p].toFixed(0)}` + (native ? ` native ${native.toFixed(0)} (${(pageSeeks[p] / native).toFixed(2)}x)` : '');
  }).join('; ') + ' (goal within 2x)');
  console.log(`  page load to ready: ${loadSeconds.toFixed(2)} s (with the map of the show); click to first frame: ${(firstFrame * 1000).toFixed(0)} ms (goal under 1 s)`);
  console.log(`  site: ${kib(size.total)}, of it .wasm ${kib(size.wasm)} (goals under 1536 KiB and 1024 KiB)`);
  console.log(`  playing ${wall.toFixed(1)} s in real time (${after.frames - framesBefore} frames drawn, sound ran dry ${after.ranDry - s.ranDry} times, status "${after.status}"):`);
  console.log(`    the page's main and audio threads ${(100 * pageThreads / wall).toFixed(1)} % of one core (goal under 14 %: 12 % before the bar, plus 2)`);
  console.log(`    the whole renderer process ${(100 * renderer / wall).toFixed(1)} %: ${Object.entries(threads).filter(([, v]) => v > 0).sort((a, b) => b[1] - a[1]).map(([n, v]) => `${n} ${(100 * v / wall).toFixed(1)}`).join(', ')}`);
  console.log(`    main-thread tasks by DevTools ${(100 * task / wall).toFixed(1)} %`);
  console.log(`    other Chromium processes (browser, GPU, audio service) ${(100 * rest / wall).toFixed(1)} %`);
} finally {
  await page.close();
  server.close();
}
