// A static server on 127.0.0.1 and Debian's headless Chromium driven through
// the DevTools protocol, for the web page's test and benchmark. Needs
// node --experimental-websocket (node 20).
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, existsSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname, normalize } from 'node:path';

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.lzw': 'application/octet-stream',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// Keys for Input.dispatchKeyEvent: code -> [key, Windows virtual key code].
const kKeys = {
  Space: [' ', 32], PageUp: ['PageUp', 33], PageDown: ['PageDown', 34], Home: ['Home', 36],
  ArrowLeft: ['ArrowLeft', 37], ArrowRight: ['ArrowRight', 39], Escape: ['Escape', 27],
  Period: ['.', 190], Comma: [',', 188], KeyM: ['m', 77], F11: ['F11', 122], Tab: ['Tab', 9],
};

// Serves the folder as any static host would; resolves to { url, close,
// setRoot } (setRoot: another folder from now on, as a new version of a
// site is published). options.missing: paths answered with 404 for pages
// loaded with ?missing.
export function serve(root, options = {}) {
  const hidden = new Set((options.missing || []).map((p) => '/' + p));
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const referrer = request.headers.referer || '';
    if (hidden.has(path) && referrer.includes('?missing')) {
      response.writeHead(404);
      response.end('not found');
      return;
    }
    let file = join(root, path);
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!existsSync(file)) {
      response.writeHead(404);
      response.end('not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close(),
                setRoot: (folder) => { root = folder; } });
    });
  });
}

const kFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--remote-debugging-port=0', '--window-size=1024,800', 'about:blank',
];

// Starts Chromium with a fresh profile; resolves to a session on its first page.
// The browser runs in a process group of its own, with its profile and its
// temporary files in one scratch folder (vexor-chromium-*) that close()
// removes once every process of the group has ended: Chromium forks a
// zygote, renderers, a GPU and utility processes, which may still be
// writing into the profile after the main process has gone.
export async function launch(binary = '/usr/bin/chromium') {
  const scratch = mkdtempSync(join(tmpdir(), 'vexor-chromium-'));
  const profile = join(scratch, 'profile');
  const tmp = join(scratch, 'tmp');
  mkdirSync(profile);
  mkdirSync(tmp);
  const child = spawn(binary, [`--user-data-dir=${profile}`, ...kFlags], {
    stdio: ['ignore', 'ignore', 'pipe'], detached: true, env: { ...process.env, TMPDIR: tmp },
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const close = async () => {
    await endGroup(child, exited);
    rmSync(scratch, { recursive: true, force: true, maxRetries: 3, retryDelay: 100 });
  };
  let stderr = '';
  let session;
  try {
    const endpoint = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('chromium did not start: ' + stderr)), 30000);
      child.stderr.on('data', (chunk) => {
        stderr += chunk;
        const match = /DevTools listening on (ws:\/\/\S+)/.exec(stderr);
        if (match) {
          clearTimeout(timer);
          resolve(match[1]);
        }
      });
      child.on('exit', (code) => reject(new Error(`chromium exited (${code}): ${stderr}`)));
    });
    const port = new URL(endpoint).port;
    const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
    const pageTarget = targets.find((t) => t.type === 'page');
    session = await connect(pageTarget.webSocketDebuggerUrl);
  } catch (error) {
    await close();
    throw error;
  }
  session.pid = child.pid;
  session.close = () => {
    session.socket.close();
    return close();
  };
  return session;
}

// The processes of a group that have not ended (a zombie has; pid 1 of a
// container may never reap it).
function liveMembers(group) {
  let count = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;  // ended while we looked
    }
    // pid (comm) state ppid pgrp ...: the command may hold spaces and parentheses.
    const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(pgrp) === group && state !== 'Z') count++;
  }
  return count;
}

// Asks the browser to end (SIGTERM, which it takes as a normal shutdown),
// then waits for every process of its group; a group that lingers for
// 20 seconds is killed.
async function endGroup(child, exited) {
  const group = child.pid;
  const signalGroup = (signal) => {
    try {
      process.kill(-group, signal);
    } catch { /* the group is gone */ }
  };
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  const waitEmpty = async (seconds) => {
    const until = Date.now() + seconds * 1000;
    while (liveMembers(group) > 0) {
      if (Date.now() > until) return false;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return true;
  };
  if (!(await waitEmpty(20))) {
    signalGroup('SIGKILL');
    await waitEmpty(10);
  }
  await exited;
}

function connect(url) {
  const socket = new WebSocket(url);
  const waiting = new Map();
  const listeners = [];
  let next = 1;
  socket.onmessage = (message) => {
    const data = JSON.parse(message.data);
    if (data.id && waiting.has(data.id)) {
      const { resolve, reject } = waiting.get(data.id);
      waiting.delete(data.id);
      if (data.error) reject(new Error(data.error.message));
      else resolve(data.result);
    } else if (data.method) {
      for (const listener of listeners) listener(data.method, data.params);
    }
  };
  const session = {
    socket,
    send(method, params = {}) {
      const id = next++;
      socket.send(JSON.stringify({ id, method, params }));
      return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
    },
    on(listener) { listeners.push(listener); },
    // Evaluates an expression in the page, awaiting promises; returns its value.
    async evaluate(expression) {
      const r = await session.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
      return r.result.value;
    },
    // Polls an expression until it is truthy.
    async waitFor(expression, seconds = 30) {
      const until = Date.now() + seconds * 1000;
      for (;;) {
        const value = await session.evaluate(expression);
        if (value) return value;
        if (Date.now() > until) throw new Error(`timed out waiting for ${expression}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    async click(x, y) {
      for (const type of ['mousePressed', 'mouseReleased'])
        await session.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
    },
    // A tap on a touch screen (with touch emulated).
    async tap(x, y) {
      await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
      await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    },
    // A key pressed and released, by its KeyboardEvent.code.
    async key(code) {
      const [key, windowsVirtualKeyCode] = kKeys[code];
      for (const type of ['keyDown', 'keyUp'])
        await session.send('Input.dispatchKeyEvent', { type, code, key, windowsVirtualKeyCode });
    },
    // The centre of an element in the page, or null when it is hidden.
    async centre(selector) {
      return session.evaluate(`(() => {
        const e = document.querySelector(${JSON.stringify(selector)});
        if (!e) return null;
        const r = e.getBoundingClientRect();
        return r.width && r.height ? [r.x + r.width / 2, r.y + r.height / 2] : null;
      })()`);
    },
  };
  return new Promise((resolve, reject) => {
    socket.onopen = () => resolve(session);
    socket.onerror = () => reject(new Error('cannot reach chromium at ' + url));
  });
}
