// Browser test harness: a real `jupyter lab` on 127.0.0.1 and headless Chromium driven by
// playwright-core. One JupyterLab and one browser per test file; each test gets a fresh
// notebook (with its own kernel).
//
//   import assert from 'node:assert/strict';
//   import { useLab } from './harness.mjs';
//
//   const lab = useLab();
//   lab.test('the probe renders', async (nb) => {
//     const cell = await nb.run('from tabloom._toolkit_check import Probe\np = Probe()\np');
//     const view = await cell.widget('.tabloom-probe');
//     await view.getByRole('button', { name: 'Ping' }).click();
//     assert.equal(await nb.eval('print(p.count)'), '1');
//   });
//
// Environment:
//   TABLOOM_PY_BIN     bin dir of the Python env whose `jupyter` runs (default: PATH)
//   TABLOOM_DEV_STAGE  a developer build's stage dir (build/dev/stage): put on PYTHONPATH,
//                      and js/labextension is offered to JupyterLab through JUPYTER_PATH
//   CHROMIUM           the browser executable (default /usr/bin/chromium)
//   TABLOOM_BROWSER_HEADED=1  show the browser window (needs a display)
//   TABLOOM_SHARED_LAB  a JSON file written by shared_lab.mjs: the files that need no JupyterLab
//                      of their own use that one (scripts/browser_tests.sh starts it for the suite),
//                      each with a folder of its own for its notebooks (the kernels' working dir)
//   TABLOOM_BROWSER_PROFILE  a Chromium profile dir that the suite's files take in turn, so that
//                      each file's first page finds JupyterLab's code in the browser's caches

import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { after, before, test as nodeTest } from 'node:test';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
export const REPO = resolve(HERE, '..', '..');
export const ARTIFACTS = join(HERE, 'artifacts');

// playwright-core is a dev dependency of the front-end package (js/node_modules).
const requireFromJs = createRequire(join(REPO, 'js', 'package.json'));
const { chromium } = requireFromJs('playwright-core');

/** Time limits (ms). Generous: a cold kernel start with pandas can take a while. */
export const TIMEOUTS = {
  serverStart: 120_000,
  kernelIdle: 120_000,
  cellRun: 120_000,
  widget: 60_000,
  test: 300_000
};

const BROWSER_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync'
];

/** Whether a `--dev-stage` build (no installed wheel) is being tested. */
function devStage() {
  const stage = process.env.TABLOOM_DEV_STAGE;
  return stage ? resolve(stage) : null;
}

function slug(text) {
  return (
    text
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '-')
      .replace(/^-+|-+$/g, '')
      .slice(0, 60) || 'test'
  );
}

/** A contents path in a URL: each segment encoded, the slashes kept. */
function urlPath(path) {
  return path.split('/').map(encodeURIComponent).join('/');
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

/** Thrown by a waitUntil probe to stop waiting at once. */
class FatalWait extends Error {}

async function waitUntil(what, timeout, probe, interval = 250) {
  const deadline = Date.now() + timeout;
  let lastError = null;
  for (;;) {
    try {
      const value = await probe();
      if (value) {
        return value;
      }
    } catch (err) {
      if (err instanceof FatalWait) {
        throw err;
      }
      lastError = err;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeout} ms waiting for ${what}` + (lastError ? `: ${lastError.message}` : ''));
    }
    await new Promise((r) => setTimeout(r, interval));
  }
}

function writeJson(path, data) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, JSON.stringify(data, null, 2));
}

/** A running `jupyter lab` with its own temporary root, settings and runtime dirs. */
export class JupyterLabServer {
  /**
   * `labextension: false` starts JupyterLab without tabloom's browser-side module;
   * `widgetManager: false` without ipywidgets' (the notebook widget front end).
   * `windowingMode`: the notebook's windowing mode; 'none' (every cell stays in the page, so the
   * tests can see all outputs) unless given; null leaves JupyterLab's default, as a user has it.
   * `theme`: the theme the pages open in ("JupyterLab Dark"), JupyterLab's default unless given;
   * a theme chosen in a page is kept in this server's settings, as for a user.
   */
  constructor({ labextension = true, widgetManager = true, windowingMode = 'none', theme = null } = {}) {
    this.labextension = labextension;
    this.widgetManager = widgetManager;
    this.windowingMode = windowingMode;
    this.theme = theme;
    // made by start(): its own temporary root, settings and runtime dirs
    this.base = null;
    this.rootDir = null;
    this.token = randomBytes(24).toString('hex');
    this.port = 0;
    this.proc = null;
    this.logPath = join(ARTIFACTS, `jupyter-lab-${process.pid}.log`);
    this.folder = null;
  }

  get url() {
    return `http://127.0.0.1:${this.port}`;
  }

  _environment() {
    const env = { ...process.env };
    const bin = process.env.TABLOOM_PY_BIN;
    if (bin) {
      env.PATH = `${resolve(bin)}:${env.PATH ?? ''}`;
    }
    // Keep the user's settings, workspaces, start-up files and runtime files out of the run.
    const settings = join(this.base, 'lab-settings');
    env.JUPYTERLAB_SETTINGS_DIR = settings;
    env.JUPYTERLAB_WORKSPACES_DIR = join(this.base, 'lab-workspaces');
    env.JUPYTER_RUNTIME_DIR = join(this.base, 'runtime');
    env.IPYTHONDIR = join(this.base, 'ipython');
    env.PYTHONUNBUFFERED = '1';
    writeJson(join(settings, '@jupyterlab', 'apputils-extension', 'notification.jupyterlab-settings'), {
      checkForUpdates: false,
      fetchNews: 'false'
    });
    if (this.theme !== null) {
      writeJson(join(settings, '@jupyterlab', 'apputils-extension', 'themes.jupyterlab-settings'), {
        theme: this.theme
      });
    }
    if (this.windowingMode !== null) {
      writeJson(join(settings, '@jupyterlab', 'notebook-extension', 'tracker.jupyterlab-settings'), {
        windowingMode: this.windowingMode
      });
    }

    // an installed module stays where it is: the page's configuration disables it
    const disabled = {};
    if (!this.labextension) disabled.tabloom = true;
    if (!this.widgetManager) disabled['@jupyter-widgets/jupyterlab-manager'] = true;
    if (Object.keys(disabled).length > 0) {
      const config = join(this.base, 'config');
      writeJson(join(config, 'labconfig', 'page_config.json'), { disabledExtensions: disabled });
      env.JUPYTER_CONFIG_PATH = env.JUPYTER_CONFIG_PATH ? `${config}:${env.JUPYTER_CONFIG_PATH}` : config;
    }
    const stage = devStage();
    if (stage) {
      env.PYTHONPATH = env.PYTHONPATH ? `${stage}:${env.PYTHONPATH}` : stage;
    }
    if (stage && this.labextension) {
      const built = join(REPO, 'js', 'labextension');
      if (!existsSync(join(built, 'package.json'))) {
        throw new Error(`${built} is missing: run scripts/build_js.sh, then make dev`);
      }
      const share = join(this.base, 'share', 'jupyter');
      mkdirSync(join(share, 'labextensions'), { recursive: true });
      symlinkSync(built, join(share, 'labextensions', 'tabloom'), 'dir');
      env.JUPYTER_PATH = env.JUPYTER_PATH ? `${share}:${env.JUPYTER_PATH}` : share;
    }
    return env;
  }

  async start() {
    this.base = mkdtempSync(join(tmpdir(), 'tabloom-browser-'));
    this.rootDir = join(this.base, 'root');
    mkdirSync(this.rootDir, { recursive: true });
    mkdirSync(ARTIFACTS, { recursive: true });
    this.port = await freePort();
    const env = this._environment();
    const bin = process.env.TABLOOM_PY_BIN;
    const jupyter = bin ? join(resolve(bin), 'jupyter') : 'jupyter';
    const log = openSync(this.logPath, 'w');
    this.proc = spawn(
      jupyter,
      [
        'lab',
        '--no-browser',
        `--IdentityProvider.token=${this.token}`,
        '--ip=127.0.0.1',
        `--port=${this.port}`,
        '--ServerApp.port_retries=0',
        `--ServerApp.root_dir=${this.rootDir}`,
        // CI and the development machines run as root.
        ...(process.getuid?.() === 0 ? ['--allow-root'] : [])
      ],
      { env, cwd: this.rootDir, stdio: ['ignore', log, log], detached: true }
    );
    this._exited = new Promise((r) => {
      this.proc.once('exit', (code, signal) => r({ code, signal }));
      // No such program (jupyter not on PATH): 'error' comes instead of 'exit'.
      this.proc.once('error', (err) => r({ error: `${jupyter}: ${err.message}` }));
    });
    this._exitInfo = null;
    this._exited.then((info) => (this._exitInfo = info));
    await waitUntil('JupyterLab to answer', TIMEOUTS.serverStart, async () => {
      if (this._exitInfo) {
        throw new FatalWait(`jupyter lab exited early (${JSON.stringify(this._exitInfo)}); see ${this.logPath}`);
      }
      const res = await fetch(`${this.url}/api/status`, { headers: this.headers() });
      return res.ok;
    });
  }

  headers(extra = {}) {
    return { Authorization: `token ${this.token}`, ...extra };
  }

  /** Calls the server's REST API; returns the parsed JSON answer (or null when empty). */
  async api(method, path, body) {
    const res = await fetch(`${this.url}${path}`, {
      method,
      headers: this.headers(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      body: body === undefined ? undefined : JSON.stringify(body)
    });
    if (!res.ok) {
      throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
    }
    const text = await res.text();
    return text ? JSON.parse(text) : null;
  }

  /**
   * Creates `<name>.ipynb` (one empty code cell, Python kernel) in the root dir, or in
   * `this.folder` when one is set (made on first use).
   */
  async createNotebook(name) {
    if (this.folder && !this._folderMade) {
      await this.api('PUT', `/api/contents/${urlPath(this.folder)}`, { type: 'directory' });
      this._folderMade = true;
    }
    const path = this.folder ? `${this.folder}/${name}.ipynb` : `${name}.ipynb`;
    await this.api('PUT', `/api/contents/${urlPath(path)}`, {
      type: 'notebook',
      format: 'json',
      content: {
        nbformat: 4,
        nbformat_minor: 5,
        metadata: {
          kernelspec: { name: 'python3', display_name: 'Python 3', language: 'python' },
          language_info: { name: 'python' }
        },
        cells: [{ cell_type: 'code', id: 'first', source: '', metadata: {}, outputs: [], execution_count: null }]
      }
    });
    return path;
  }

  async sessionFor(path) {
    const sessions = await this.api('GET', '/api/sessions');
    return sessions.find((s) => s.path === path || s.notebook?.path === path) ?? null;
  }

  async stop() {
    if (!this.proc) {
      if (this.base) {
        rmSync(this.base, { recursive: true, force: true });
      }
      return;
    }
    const pid = this.proc.pid;
    if (!this._exitInfo) {
      try {
        process.kill(-pid, 'SIGTERM');
      } catch {
        // already gone
      }
      const timer = new Promise((r) => setTimeout(r, 15_000, 'timeout'));
      if ((await Promise.race([this._exited, timer])) === 'timeout') {
        try {
          process.kill(-pid, 'SIGKILL');
        } catch {
          // already gone
        }
        await this._exited;
      }
    }
    // Kernels run in the server's process group; end any that outlived it.
    try {
      process.kill(-pid, 'SIGKILL');
    } catch {
      // none left
    }
    this.proc = null;
    rmSync(this.base, { recursive: true, force: true });
    this.base = null;
  }

  /** Synchronous last resort when the test process goes away. */
  killNow() {
    if (this.proc) {
      try {
        process.kill(-this.proc.pid, 'SIGKILL');
      } catch {
        // gone
      }
    }
  }
}

/**
 * The JupyterLab that shared_lab.mjs started for the whole suite (TABLOOM_SHARED_LAB names
 * the JSON file with its address, token and log). The file's notebooks, and so its kernels'
 * working dir, lie in a folder of their own, named after the test file; the server outlives
 * the file, whose kernels the tests shut down themselves.
 */
export class SharedJupyterLab extends JupyterLabServer {
  constructor(infoPath) {
    super();
    const info = JSON.parse(readFileSync(infoPath, 'utf8'));
    this.rootDir = info.rootDir;
    this.token = info.token;
    this.port = info.port;
    this.logPath = info.logPath;
    const file = basename(process.argv[1] ?? '').replace(/\.test\.mjs$|\.mjs$/, '');
    this.folder = `${slug(file || 'tests')}-${process.pid}`;
  }

  async start() {
    await waitUntil(`the shared JupyterLab at ${this.url} to answer`, TIMEOUTS.serverStart, async () => {
      const res = await fetch(`${this.url}/api/status`, { headers: this.headers() });
      return res.ok;
    });
  }

  async stop() {
    // the file's kernels are gone with its tests; the server is the suite's
  }

  killNow() {}
}

/**
 * Headless Chromium with a fresh profile, or with the suite's (TABLOOM_BROWSER_PROFILE), which
 * the files of a suite take one after another and which is kept after the browser closes.
 */
export async function launchBrowser() {
  const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
  if (!existsSync(executablePath)) {
    throw new Error(`no browser at ${executablePath}: apt-get install -y chromium (or set CHROMIUM)`);
  }
  const shared = process.env.TABLOOM_BROWSER_PROFILE;
  const userDataDir = shared ? resolve(shared) : mkdtempSync(join(tmpdir(), 'tabloom-chromium-'));
  const headed = process.env.TABLOOM_BROWSER_HEADED === '1';
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath,
    headless: !headed,
    args: headed ? BROWSER_ARGS.filter((a) => a !== '--headless') : BROWSER_ARGS,
    viewport: { width: 1280, height: 900 }
  });
  context.setDefaultTimeout(TIMEOUTS.widget);
  return {
    context,
    async close() {
      await context.close();
      if (!shared) {
        rmSync(userDataDir, { recursive: true, force: true });
      }
    }
  };
}

/** One code cell of an open notebook. */
export class Cell {
  /**
   * `tag`: the value of the cell's data-tbm-cell attribute, which follows the cell when
   * cells are inserted above it (the live code export adds one below an interface).
   */
  constructor(notebook, index, tag = null) {
    this.notebook = notebook;
    this.index = index;
    this.locator = tag
      ? notebook.page.locator(`.jp-NotebookPanel:visible .jp-Notebook .jp-Cell[data-tbm-cell="${tag}"]`)
      : notebook.page.locator('.jp-NotebookPanel:visible .jp-Notebook .jp-Cell').nth(index);
  }

  /** All outputs of the cell. */
  get outputs() {
    return this.locator.locator('.jp-OutputArea-output');
  }

  /** Waits until the cell's run has finished (its prompt shows an execution count). */
  async waitForRun(timeout = TIMEOUTS.cellRun) {
    const prompt = this.locator.locator('.jp-InputArea-prompt');
    await waitUntil(`cell ${this.index} to finish`, timeout, async () => {
      const text = (await prompt.innerText()).trim();
      return /^\[\d+\]:?$/.test(text);
    });
  }

  /** The text of all outputs (stdout, results, errors), trimmed. */
  async text() {
    const texts = await this.outputs.allInnerTexts();
    return texts.join('\n').trim();
  }

  /** The text of the error outputs (traceback, stderr); empty when there are none. */
  async errorText() {
    const errors = this.locator.locator('.jp-OutputArea-output[data-mime-type="application/vnd.jupyter.stderr"]');
    return (await errors.allInnerTexts()).join('\n').trim();
  }

  /**
   * Waits until the cell shows a rendered widget matching `selector` and returns its
   * locator; fails at once when the front end reports "Error displaying widget".
   */
  async widget(selector = '.jupyter-widgets', timeout = TIMEOUTS.widget) {
    const view = this.outputs.locator(selector).first();
    // ipywidgets 8 shows a broken view as a box "Click to show javascript error."; older
    // front ends write "Error displaying widget".
    const failure = this.outputs
      .locator('.jupyter-widgets-error-widget')
      .or(this.outputs.getByText(/Error displaying widget/))
      .first();
    await view.or(failure).waitFor({ state: 'visible', timeout });
    if (await failure.isVisible()) {
      // A click on the error box shows the error's message and stack.
      await failure.click().catch(() => {});
      await this.outputs.getByText('Click to show javascript error.').waitFor({ state: 'hidden', timeout: 5_000 }).catch(() => {});
      throw new Error(`cell ${this.index} shows a widget error:\n${(await this.text()).slice(0, 3000)}`);
    }
    return view;
  }

  /** Saves a screenshot of the cell into the artifacts folder and returns its path. */
  async screenshot(name) {
    const path = join(ARTIFACTS, `${slug(name)}.png`);
    await this.locator.screenshot({ path });
    return path;
  }
}

/** An open notebook page with a running kernel. */
export class Notebook {
  constructor(lab, page, path) {
    this.lab = lab;
    this.page = page;
    this.path = path;
    this._runs = 0;
  }

  get cells() {
    return this.page.locator('.jp-NotebookPanel:visible .jp-Notebook .jp-Cell');
  }

  /** Waits until the notebook's kernel exists and is idle. */
  async waitForKernelIdle(timeout = TIMEOUTS.kernelIdle) {
    await waitUntil(`the kernel of ${this.path} to be idle`, timeout, async () => {
      const session = await this.lab.server.sessionFor(this.path);
      return session?.kernel?.execution_state === 'idle';
    });
  }

  /**
   * Types `code` into the last cell (a new one when the last has been run), runs it with
   * Shift+Enter and waits for the run to finish. Returns the Cell.
   */
  async run(code, { timeout = TIMEOUTS.cellRun } = {}) {
    const cell = await this.press(code);
    await cell.waitForRun(timeout);
    await this.waitForKernelIdle();
    return cell;
  }

  /**
   * As run(), but returns the Cell as soon as Shift+Enter is pressed, without looking at the
   * page meanwhile: a benchmark measures the page undisturbed by the harness's queries (each
   * look walks the page's elements and makes it lay them out), then waits with
   * cell.waitForRun() and waitForKernelIdle().
   */
  async press(code) {
    await this.waitForKernelIdle();
    const tag = `c${++this._runs}`;
    // The cell is tagged as it is judged, in one step in the page: cells found again by
    // index could have moved meanwhile (the live code export inserts one below an interface).
    const { reused, count } = await this.cells.evaluateAll((els, value) => {
      const last = els[els.length - 1];
      const text = (selector) => (last?.querySelector(selector)?.textContent ?? '').trim();
      const empty = !!last && text('.cm-content') === '' && text('.jp-InputArea-prompt') === '[ ]:';
      if (empty) {
        last.setAttribute('data-tbm-cell', value);
      } else {
        els.forEach((el) => el.setAttribute('data-tbm-seen', ''));
      }
      return { reused: empty, count: els.length };
    }, tag);
    const index = reused ? count - 1 : count;
    if (!reused) {
      // A fresh cell below the last one. The notebook marks the active cell a frame after it
      // changes: the new cell is the active one that was not there.
      await this.cells.last().locator('.jp-InputArea-prompt').click();
      await this.page.keyboard.press('Escape');
      await this.page.keyboard.press('b');
      const fresh = this.page.locator('.jp-NotebookPanel:visible .jp-Notebook .jp-Cell.jp-mod-active:not([data-tbm-seen])');
      await waitUntil('a new cell', TIMEOUTS.widget, async () => (await fresh.count()) === 1);
      await fresh.evaluate((el, value) => el.setAttribute('data-tbm-cell', value), tag);
    }
    const cell = new Cell(this, index, tag);
    const editor = cell.locator.locator('.cm-content');
    // Focused directly, not clicked: a cell inserted above meanwhile would move the editor
    // away from the point a click aims at.
    await editor.evaluate((el) => el.focus());
    await waitUntil('the editor to take the focus', TIMEOUTS.widget, async () =>
      editor.evaluate((el) => el.contains(document.activeElement))
    );
    // insertText puts the code in as it is (no auto-indent of typed newlines).
    await this.page.keyboard.insertText(code);
    await waitUntil('the code in the editor', TIMEOUTS.widget, async () =>
      (await editor.innerText()).replace(/\s+/g, '') === code.replace(/\s+/g, '')
    );
    await this.page.keyboard.press('Shift+Enter');
    return cell;
  }

  /** Runs `code` and returns its text output; throws with the traceback on an error. */
  async eval(code, options) {
    const cell = await this.run(code, options);
    const error = await cell.errorText();
    if (error) {
      throw new Error(`the cell failed:\n${code}\n---\n${error}`);
    }
    return cell.text();
  }

  /**
   * Restarts the notebook's kernel through the page's menu, Kernel > Restart Kernel (so that the
   * page knows of the restart, as when a user restarts it), and waits until it is idle again.
   */
  async restartKernel() {
    await this.waitForKernelIdle();
    // the page's request, answered once the new kernel has replied
    const restarted = this.page.waitForResponse(
      (r) => r.request().method() === 'POST' && /\/api\/kernels\/[^/]+\/restart/.test(r.url()),
      { timeout: TIMEOUTS.kernelIdle }
    );
    restarted.catch(() => {}); // a failed click below is the error to report
    await this.page.locator('.lm-MenuBar-item', { hasText: /^Kernel$/ }).click();
    await this.page.locator('.lm-Menu-item:visible', { hasText: /^Restart Kernel/ }).first().click();
    await this.page.locator('.jp-Dialog .jp-Dialog-button.jp-mod-accept', { hasText: /^Restart$/ }).click();
    const answer = await restarted;
    if (!answer.ok()) {
      throw new Error(`the kernel's restart failed: ${answer.status()} ${await answer.text()}`);
    }
    await this.waitForKernelIdle();
  }

  /** Saves a screenshot of the whole page into the artifacts folder; returns its path. */
  async screenshot(name) {
    mkdirSync(ARTIFACTS, { recursive: true });
    const path = join(ARTIFACTS, `${slug(name)}.png`);
    await this.page.screenshot({ path, fullPage: true });
    return path;
  }

  /** Closes the page and shuts the notebook's kernel down. */
  /**
   * Closes the page and shuts the notebook's kernel down. `wait: false`: the kernel's shutdown
   * (seconds, mostly the server waiting for the process to end) goes on while the next test
   * starts; the Lab waits for it before it stops.
   */
  async close({ wait = true } = {}) {
    await this.page.close().catch(() => {});
    const shutdown = (async () => {
      const session = await this.lab.server.sessionFor(this.path).catch(() => null);
      if (session) {
        await this.lab.server.api('DELETE', `/api/sessions/${session.id}`).catch(() => {});
      }
    })();
    if (wait) {
      await shutdown;
    } else {
      this.lab._shutdowns.push(shutdown);
    }
  }
}

/** The JupyterLab server and browser shared by the tests of one file. */
export class Lab {
  constructor(options = {}) {
    this.options = options;
    this.server = null;
    this.browser = null;
    this._names = new Set();
    this._shutdowns = [];
  }

  async start() {
    mkdirSync(ARTIFACTS, { recursive: true });
    // A file that asks for a JupyterLab of its own (options) starts one; the others use the
    // suite's, when there is one.
    const sharedInfo = process.env.TABLOOM_SHARED_LAB;
    const ownServer = Object.values(this.options).some((v) => v !== undefined) || !sharedInfo;
    this.server = ownServer ? new JupyterLabServer(this.options) : new SharedJupyterLab(sharedInfo);
    process.once('exit', () => this.server?.killNow());
    await this.server.start();
    this.browser = await launchBrowser();
  }

  async stop() {
    await Promise.all(this._shutdowns.splice(0));
    await this.browser?.close().catch(() => {});
    this.browser = null;
    await this.server?.stop();
    this.server = null;
  }

  /**
   * Creates a notebook named after `name`, opens it and waits for its idle kernel. `app`:
   * 'lab' (JupyterLab) or 'notebook' (the same server's Notebook 7 page).
   */
  async openNotebook(name = 'notebook', { app = 'lab' } = {}) {
    let base = slug(name);
    for (let i = 2; this._names.has(base); i++) {
      base = `${slug(name)}-${i}`;
    }
    this._names.add(base);
    const path = await this.server.createNotebook(base);
    // The notebook's kernel starts before the page opens (the page connects to the session of
    // its path), so that the kernel's start and the page's load overlap.
    await this.server.api('POST', '/api/sessions', {
      path,
      name: path,
      type: 'notebook',
      kernel: { name: 'python3' }
    });
    const page = await this.browser.context.newPage();
    page.on('pageerror', (err) => console.error(`[page error] ${err.message}`));
    // the page's last messages, printed when the test fails
    const recent = [];
    page.on('console', (msg) => {
      if (msg.type() === 'error') {
        console.error(`[console] ${msg.text()}`);
      }
      recent.push(`${msg.type()}: ${msg.text().slice(0, 300)}`);
      if (recent.length > 30) recent.shift();
    });
    page.__tabloomRecentMessages = recent;
    // A workspace of its own, empty at the start: the default workspace would bring back the
    // notebooks of the earlier tests as tabs, whose cells the locators below would find too.
    const workspace = `/lab/workspaces/${encodeURIComponent(base)}`;
    const address =
      app === 'notebook'
        ? `/notebooks/${urlPath(path)}?token=${this.server.token}`
        : `${workspace}/tree/${urlPath(path)}?reset&token=${this.server.token}`;
    await page.goto(`${this.server.url}${address}`);
    const nb = new Notebook(this, page, path);
    await page.locator('.jp-NotebookPanel:visible .jp-Notebook .jp-Cell').first().waitFor({
      state: 'visible',
      timeout: TIMEOUTS.kernelIdle
    });
    await nb.waitForKernelIdle();
    return nb;
  }

  /**
   * A node:test test that runs `fn(nb, t)` on a fresh notebook; on failure, a screenshot of
   * the page is saved as tests/browser/artifacts/FAILED-<name>.png. `app` as in openNotebook.
   */
  test(name, fn, { timeout = TIMEOUTS.test, app = 'lab' } = {}) {
    return nodeTest(name, { timeout }, async (t) => {
      const nb = await this.openNotebook(name, { app });
      try {
        await fn(nb, t);
      } catch (err) {
        const shot = await nb.screenshot(`FAILED-${name}`).catch(() => null);
        if (shot) {
          console.error(`screenshot: ${shot}`);
        }
        console.error(`page state: ${await figureState(nb.page)}`);
        for (const line of nb.page.__tabloomRecentMessages ?? []) console.error(`[page] ${line}`);
        throw err;
      } finally {
        await nb.close({ wait: false });
      }
    });
  }
}

/**
 * What a failed test's page shows of its charts: each plotly figure (drawn or not, its traces,
 * its width) and how the evaluation of the figure code stands.
 */
async function figureState(page) {
  return page
    .evaluate(async () => {
      const figures = [...document.querySelectorAll('.js-plotly-plot')].map(
        (el) => `${el._fullLayout ? 'drawn' : 'not drawn'} ${el.data?.length ?? 0} traces ${el.clientWidth}px`
      );
      const modules = globalThis.__tabloomFigureModules;
      const states = [];
      for (const [key, loading] of modules ?? []) {
        const state = await Promise.race([
          loading.then(() => 'loaded', (err) => `failed: ${err}`),
          new Promise((r) => setTimeout(() => r('pending'), 100))
        ]);
        states.push(`${key.slice(0, 8)} ${state}`);
      }
      return `figures [${figures.join('; ')}], figure code [${modules ? states.join('; ') : 'never asked for'}]`;
    })
    .catch((err) => `unknown (${err.message})`);
}

/** Starts JupyterLab and the browser before the file's tests and stops them after. */
export function useLab(options = {}) {
  const lab = new Lab(options);
  before(() => lab.start(), { timeout: TIMEOUTS.serverStart + 60_000 });
  after(() => lab.stop(), { timeout: 60_000 });
  return lab;
}
