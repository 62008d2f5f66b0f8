// The grid's first screen in a real JupyterLab: the time from Shift+Enter to the first frame
// whose canvas shows text in its first body rows, and the time a scroll to the last row takes
// to be drawn, for tabloom's grid against ipydatagrid's DataGrid on frames of n x 20 (10 float,
// 9 integer, 1 text column). Fresh kernel per measurement, medians, order alternating.
//
// ipydatagrid is a benchmark-only dependency: install it into the env that runs JupyterLab
// (pip install 'ipydatagrid==1.4.*'); without it only tabloom is measured.
//
//   TABLOOM_DEV_STAGE=$PWD/build/dev/stage TABLOOM_PY_BIN=/work/devvenv/bin \
//     node bench/bench_grid_first_paint.mjs [rows ...]
//
// BENCH_REPEATS sets the measurements per grid and size (3). A failed measurement of tabloom's grid
// (its first rows or its scroll) makes the exit status non-zero. The sizes are 1,000, 100,000,
// 1,000,000 and 10,000,000 rows (a frame of about 1.6 GB: the kernel needs the memory); the peer,
// which sends every row to the page, is measured up to PEER_MAX_ROWS. The goals: the first rows at
// every size within 1.1 x the time at 1,000 rows, the scroll at least as fast as the peer's.
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';

import { Lab } from '../tests/browser/harness.mjs';
import { median, ms, pageValue, reportFailures, runBenchmark, sleep } from './page_steps.mjs';

const SIZES = process.argv.slice(2).map(Number).filter((n) => n > 0);
// BENCH_QUICK=1 (make bench-quick): one measurement of each kind, only to see that it runs to its end.
const QUICK = process.env.BENCH_QUICK === '1';
const ROWS = SIZES.length ? SIZES : QUICK ? [1_000, 100_000] : [1_000, 100_000, 1_000_000, 10_000_000];
const PEER_MAX_ROWS = 1_000_000;
/** The goals: first rows within this many times the time at 1,000 rows; scroll ratio peer / tabloom at least this. */
const FIRST_ROWS_GOAL = 1.1;
const SCROLL_GOAL = 1.0;
const REPEATS = Number(process.env.BENCH_REPEATS || (QUICK ? 1 : 3));
/** tabloom's time before this change (ms), from the measurements that asked for it. */
const BEFORE_1000 = 1030;
const WAIT_MS = 120_000;

const FRAME = (n) => `import numpy as np, pandas as pd
rng = np.random.default_rng(0)
n = ${n}
cols = {f"f{i}": rng.random(n) * 1000 for i in range(10)}
cols.update({f"i{i}": rng.integers(0, 1_000_000, n) for i in range(9)})
cols["t"] = pd.Series(np.array(["alpha", "beta", "gamma", "delta"], dtype=object)[np.arange(n) % 4])
df = pd.DataFrame(cols)
print(df.shape)`;

const GRIDS = {
  tabloom: { setup: 'from tabloom.grid import show_grid', show: 'g = show_grid(); g.update_df(df=df); g' },
  ipydatagrid: { setup: 'from ipydatagrid import DataGrid', show: 'DataGrid(df)' }
};

// Watches the page from the next Shift+Enter on: the first animation frame in which a grid
// canvas shows text in its first body rows, and every full or partial paint of a grid canvas
// (a paint starts by clearing its rectangle of the shown canvas).
const WATCHER = () => {
  // Where the first body rows lie for both grids: below the headers (tabloom's two header
  // lines end at 44 px, ipydatagrid's one at 20 px), right of the row header.
  const REGION = { x: 100, y: 64, w: 300, h: 46 };
  const gridCanvases = () =>
    [...document.querySelectorAll('.jp-OutputArea-output .lm-DataGrid canvas')].filter(
      // the shown content canvas is the viewport's first (the second is its overlay)
      (c) => c.parentElement.querySelector('canvas') === c && c.width > 0 && c.offsetParent !== null
    );
  const inkOf = (canvas) => {
    const ratio = canvas.width / canvas.clientWidth || 1;
    const ctx = canvas.getContext('2d');
    const w = Math.min(REGION.w, canvas.clientWidth - REGION.x);
    const h = Math.min(REGION.h, canvas.clientHeight - REGION.y);
    if (w <= 0 || h <= 0) {
      return { ink: 0, sig: '' };
    }
    const data = ctx.getImageData(REGION.x * ratio, REGION.y * ratio, w * ratio, h * ratio).data;
    let ink = 0;
    let sig = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 0 && data[i] + data[i + 1] + data[i + 2] < 300) {
        ink++;
        sig = (sig * 31 + i) | 0;
      }
    }
    return { ink, sig: `${ink}:${sig}` };
  };
  const state = { armed: true, t0: null, firstText: null, paints: [], scroll: null };
  window.__tbmBench = state;
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function (x, y, w, h) {
    const canvas = this.canvas;
    if (state.t0 !== null && canvas.isConnected && canvas.closest('.lm-DataGrid') && canvas.parentElement.querySelector('canvas') === canvas) {
      state.paints.push({ t: performance.now() - state.t0, area: Math.round(w * h) });
    }
    return clear.call(this, x, y, w, h);
  };
  document.addEventListener(
    'keydown',
    (e) => {
      if (state.armed && e.key === 'Enter' && e.shiftKey) {
        state.armed = false;
        state.t0 = performance.now();
        const look = () => {
          const canvas = gridCanvases()[0];
          if (canvas && inkOf(canvas).ink > 20) {
            state.firstText = performance.now() - state.t0;
            return;
          }
          requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      }
    },
    true
  );
  // A scroll to the end: the time from the wheel until the rows in view show other texts.
  window.__tbmScroll = () => {
    const canvas = gridCanvases()[0];
    const before = inkOf(canvas).sig;
    state.scroll = { t0: null, drawn: null };
    document.addEventListener('wheel', () => (state.scroll.t0 ??= performance.now()), { capture: true, once: true });
    const look = () => {
      if (state.scroll.t0 !== null) {
        const seen = inkOf(canvas);
        if (seen.ink > 20 && seen.sig !== before) {
          state.scroll.drawn = performance.now() - state.scroll.t0;
          return;
        }
      }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  };
};

async function measure(lab, grid, n) {
  const nb = await lab.openNotebook(`${grid}-${n}`);
  try {
    await nb.eval(`${FRAME(n)}\n${GRIDS[grid].setup}`);
    await nb.page.evaluate(WATCHER);
    // the harness looks at the page only once the first rows are seen from inside it: its
    // queries would make the page lay itself out in the middle of the time measured
    const cell = await nb.press(GRIDS[grid].show);
    const first = await pageValue(nb.page, () => window.__tbmBench.firstText, WAIT_MS, 'the first rows');
    await cell.waitForRun(WAIT_MS);
    await nb.waitForKernelIdle();
    const view = cell.outputs.locator('.lm-DataGrid').first();
    await view.scrollIntoViewIfNeeded();
    // Painting after the first rows: settled once nothing painted for a while.
    await sleep(1500);
    const paints = await nb.page.evaluate((t) => window.__tbmBench.paints.filter((p) => p.t <= t + 1500), first);
    let scroll = NaN;
    let scrollError = null;
    try {
      await nb.page.evaluate(() => window.__tbmScroll());
      const box = await view.boundingBox();
      await nb.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await nb.page.mouse.wheel(0, 1e9);
      scroll = await pageValue(nb.page, () => window.__tbmBench.scroll.drawn, 30_000, 'the scroll drawn');
    } catch (err) {
      console.error(`${grid} ${n}: ${err.message}`);
      scrollError = err.message;
    }
    if (process.env.BENCH_PAINTS) {
      console.error(`${grid} ${n} paints: ${JSON.stringify(paints)}`);
    }
    return {
      first,
      scroll,
      paintsBefore: paints.filter((p) => p.t <= first).length,
      paints: paints.length,
      ...(scrollError ? { scrollError } : {})
    };
  } finally {
    await nb.close();
  }
}

function hasIpydatagrid() {
  const bin = process.env.TABLOOM_PY_BIN;
  const python = bin ? join(resolve(bin), 'python') : 'python3';
  try {
    execFileSync(python, ['-c', 'import ipydatagrid'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

async function main() {
  const grids = hasIpydatagrid() ? ['tabloom', 'ipydatagrid'] : ['tabloom'];
  if (grids.length === 1) {
    console.log('ipydatagrid is not installed: tabloom only');
  }
  const lab = new Lab();
  await lab.start();
  const results = {};
  try {
    for (const n of ROWS) {
      results[n] = Object.fromEntries(grids.map((g) => [g, []]));
      for (let k = 0; k < REPEATS; k++) {
        const sized = grids.filter((g) => g === 'tabloom' || n <= PEER_MAX_ROWS);
        const order = k % 2 === 0 ? sized : [...sized].reverse();
        for (const grid of order) {
          let r;
          try {
            r = await measure(lab, grid, n);
          } catch (err) {
            r = { first: NaN, scroll: NaN, paintsBefore: NaN, paints: NaN, error: err.message };
          }
          results[n][grid].push(r);
          console.error(`${n} ${grid}: ${JSON.stringify(r)}`);
        }
      }
    }
  } finally {
    await lab.stop();
  }

  console.log('\nFirst rows on screen (Shift+Enter to the first frame with text in the first body rows), medians:');
  const base = results[1000] ? median(results[1000].tabloom.map((r) => r.first)) : NaN;
  console.log('| rows | tabloom | tabloom runs | ipydatagrid | ratio peer / tabloom | tabloom paints (to first rows / in all) | tabloom / at 1,000 rows (goal) |');
  console.log('|---:|---:|---|---:|---:|---:|---|');
  for (const n of ROWS) {
    const runs = results[n].tabloom.map((r) => r.first);
    const t = median(runs);
    const p = median((results[n].ipydatagrid ?? []).map((r) => r.first));
    const ratio = Number.isFinite(p) && Number.isFinite(t) ? (p / t).toFixed(2) : '—';
    const pb = median(results[n].tabloom.map((r) => r.paintsBefore));
    const pa = median(results[n].tabloom.map((r) => r.paints));
    // every run within the goal, not only the median
    const worst = Math.max(...runs.map((x) => (Number.isFinite(x) ? x : Infinity)));
    const goal =
      n === 1000 || !Number.isFinite(base)
        ? ''
        : `${(t / base).toFixed(2)} (<= ${FIRST_ROWS_GOAL} in every run: ${worst / base <= FIRST_ROWS_GOAL ? 'met' : 'NOT met'})`;
    console.log(`| ${n.toLocaleString('en')} | ${ms(t)} | ${runs.map(ms).join(', ')} | ${ms(p)} | ${ratio} | ${pb} / ${pa} | ${goal} |`);
  }
  if (results[1000]) {
    const t = median(results[1000].tabloom.map((r) => r.first));
    console.log(`\ntabloom at 1,000 rows: ${ms(t)}, ${(t / BEFORE_1000).toFixed(2)} of the ${BEFORE_1000} ms before (goal: at most 0.6)`);
  }
  console.log('\nScroll to the last row drawn (wheel to the rows in view showing their texts), medians:');
  console.log('| rows | tabloom | ipydatagrid | ratio peer / tabloom (goal) |');
  console.log('|---:|---:|---:|---|');
  for (const n of ROWS) {
    const t = median(results[n].tabloom.map((r) => r.scroll));
    const p = median((results[n].ipydatagrid ?? []).map((r) => r.scroll));
    const ratio = Number.isFinite(p) && Number.isFinite(t) ? p / t : NaN;
    const goal = Number.isFinite(ratio) ? `${ratio.toFixed(2)} (>= ${SCROLL_GOAL}: ${ratio >= SCROLL_GOAL ? 'met' : 'NOT met'})` : '—';
    console.log(`| ${n.toLocaleString('en')} | ${ms(t)} | ${ms(p)} | ${goal} |`);
  }
  const failures = ROWS.flatMap((n) => results[n].tabloom).filter((r) => r.error || r.scrollError).length;
  reportFailures(failures, "measurement(s) of tabloom's grid");
}

runBenchmark(main);
