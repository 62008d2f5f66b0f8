// A long session in a real JupyterLab: `tbm.show(tips)` (244 rows) and the pair view of frame B
// (1,797 rows x 65) measured with 0, 50, 100 and 150 views of mixed kinds open in the same
// notebook: the time from Shift+Enter to the cell's reply (its prompt gets its number) and to the
// view drawn (the grid's first rows, the chart's axes), with what the page did
// meanwhile (messages on the kernel's socket each way, their bytes, and the page's DOM nodes,
// event listeners and script time that one view added). A view must cost as much after 150
// others as after none.
//
// JupyterLab's own cells cost too: each run of the last cell makes a new cell, whose editor
// restyles the editors of all cells, and every editor measures itself afterwards. So the same
// is measured once more in a notebook of as many plain cells (the same code, a short text
// output each): what JupyterLab's cells alone add, beside which the views' own part shows.
//
//   TABLOOM_DEV_STAGE=$PWD/build/dev/stage TABLOOM_PY_BIN=/work/main/.venv/bin \
//     node bench/bench_long_session.mjs
//
// BENCH_REPEATS sets the measurements per point (3); BENCH_POINTS the numbers of views open
// (0,50,100,150); BENCH_PLAIN=0 leaves the notebook of plain cells out; BENCH_WINDOWING the
// notebook's windowing mode ('none', as the browser tests have it, every cell in the page;
// 'default': JupyterLab's own, as a user has it). A failed measurement makes the exit status
// non-zero.
import { Lab } from '../tests/browser/harness.mjs';
import { armFirstView, firstViewShown, median, reportFailures, runBenchmark } from './page_steps.mjs';

// BENCH_QUICK=1 (make bench-quick): few views and one measurement, only to see that it runs to its end.
const QUICK = process.env.BENCH_QUICK === '1';
const REPEATS = Number(process.env.BENCH_REPEATS || (QUICK ? 1 : 3));
const POINTS = (process.env.BENCH_POINTS || (QUICK ? '0,6' : '0,50,100,150')).split(',').map(Number);
const PLAIN = process.env.BENCH_PLAIN !== '0';
const WINDOWING = process.env.BENCH_WINDOWING || 'none';
const GOAL_RATIO = 1.25;
const WAIT_MS = 120_000;

const SETUP = `import plotly.express as px
import tabloom as tbm
tips = px.data.tips()
tips["when"] = __import__("pandas").date_range("2024-01-01", periods=len(tips), freq="h")
import numpy as np, pandas as pd
rng = np.random.default_rng(0)
digits = pd.DataFrame(rng.integers(0, 17, (1797, 64)).astype(float), columns=[f"pixel_{i // 8}_{i % 8}" for i in range(64)])
digits["target"] = rng.integers(0, 10, 1797)
class _NoView:
    def __getattr__(self, name):
        return lambda *args, **kwargs: name
tbn = _NoView()`;

// What is measured at each point: the interface of a small frame (drawn: its grid's first rows)
// and the pair view of frame B (1,797 rows x 65, the digits' shape; drawn: the chart's axes).
const MEASURED = [
  { label: 'tbm.show(tips)', code: `tbm.show(tips)`, selector: '', what: 'the grid' },
  { label: "frame B's pair view", code: `tbm.plot(digits, 'pixel_2_3', 'pixel_4_4')`, selector: '.js-plotly-plot .xtick', what: 'the chart' }
];

// The views that fill the session, in turn (one per cell, as a user opens them).
const VIEWS = [
  `tbm.show(tips)`,
  `tbm.plot(tips, 'total_bill')`,
  `tbm.plot(tips, 'day')`,
  `tbm.plot(tips, 'total_bill', 'tip')`,
  `tbm.glimpse(tips)`,
  `tbm.columns(tips)`,
  `tbm.correlations(tips)`,
  `tbm.predictors(tips, 'tip')`,
  `tbm.over_time(tips, 'when')`
];

// The cells of the notebook that shows JupyterLab's own cost: as many cells with the same code
// (an editor restyles the code of every cell when a new cell comes), each with a short text
// output instead of a view: `tbn` stands in for `tbm` and gives back the name called.
const PLAIN_CELLS = VIEWS.map((code) => code.replace(/^tbm\./, 'tbn.'));

// The page's sockets to the kernel: frames and bytes each way, counted from the page's start.
const COUNT_SOCKETS = () => {
  const counts = { sent: 0, sentBytes: 0, received: 0, receivedBytes: 0 };
  window.__tbmSocketCounts = counts;
  const size = (data) => (typeof data === 'string' ? data.length : data?.byteLength ?? data?.size ?? 0);
  const Native = window.WebSocket;
  const send = Native.prototype.send;
  Native.prototype.send = function (data) {
    if (String(this.url).includes('/api/kernels/')) {
      counts.sent++;
      counts.sentBytes += size(data);
    }
    return send.call(this, data);
  };
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      if (String(args[0]).includes('/api/kernels/')) {
        this.addEventListener('message', (event) => {
          counts.received++;
          counts.receivedBytes += size(event.data);
        });
      }
    }
  };
};

async function pageMetrics(cdp, page) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(metrics.map(({ name, value }) => [name, value]));
  const sockets = await page.evaluate(() => ({ ...window.__tbmSocketCounts, sheets: document.styleSheets.length }));
  return {
    nodes: m.Nodes,
    listeners: m.JSEventListeners,
    heapMB: m.JSHeapUsedSize / 2 ** 20,
    scriptS: m.ScriptDuration,
    styleS: m.RecalcStyleDuration,
    styles: m.RecalcStyleCount,
    layoutS: m.LayoutDuration,
    layouts: m.LayoutCount,
    ...sockets
  };
}

async function measureView(nb, cdp, { code, selector, what }) {
  await nb.waitForKernelIdle();
  const before = await pageMetrics(cdp, nb.page);
  // from the Shift+Enter: the reply (the cell's prompt numbered) and the view drawn, watched
  // from inside the page; the harness looks at the page only after both
  await armFirstView(nb.page, selector);
  const cell = await nb.press(code);
  const state = await firstViewShown(nb.page, WAIT_MS, what);
  await cell.waitForRun(WAIT_MS);
  await nb.waitForKernelIdle();
  const after = await pageMetrics(cdp, nb.page);
  const delta = (k) => after[k] - before[k];
  return {
    reply: state.reply,
    drawn: state.drawn,
    sent: delta('sent'),
    received: delta('received'),
    receivedKB: delta('receivedBytes') / 1024,
    nodes: delta('nodes'),
    listeners: delta('listeners'),
    scriptMs: delta('scriptS') * 1000,
    styleMs: delta('styleS') * 1000,
    styles: delta('styles'),
    layoutMs: delta('layoutS') * 1000,
    layouts: delta('layouts'),
    sheets: delta('sheets'),
    heapMB: after.heapMB,
    totalNodes: after.nodes,
    totalListeners: after.listeners
  };
}

/** One notebook filled with `cells` in turn, each of MEASURED measured at each of POINTS. */
async function measureSeries(lab, name, cells) {
  const rows = [];
  let failures = 0;
  let open = 0;
  const nb = await lab.openNotebook(name);
  try {
    const cdp = await nb.page.context().newCDPSession(nb.page);
    await cdp.send('Performance.enable');
    await nb.eval(SETUP);
    let next = 0;
    for (const point of POINTS) {
      while (open < point) {
        await nb.run(cells[next++ % cells.length]);
        open++;
      }
      const calls = {};
      for (const view of MEASURED) {
        const runs = [];
        for (let k = 0; k < REPEATS; k++) {
          try {
            runs.push(await measureView(nb, cdp, view));
          } catch (err) {
            console.error(`${name}, ${point} cells before, ${view.label}: run ${k + 1}: ${err.message}`);
            failures++;
          }
          open++;
        }
        calls[view.label] = { runs, med: (key) => median(runs.map((r) => r[key])) };
      }
      const kernel = await nb.eval(
        `import gc\nfrom ipywidgets.widgets import widget as _w\nprint(len(_w._instances), len(gc.get_objects()))`
      );
      rows.push({ point, calls, kernel });
      for (const [label, { runs, med }] of Object.entries(calls)) {
        console.log(
          `${name}, ${point} cells, ${label}: reply ${Math.round(med('reply'))} ms, drawn ${Math.round(med('drawn'))} ms, ` +
            `messages ${med('sent')} sent / ${med('received')} received (${Math.round(med('receivedKB'))} KB), ` +
            `+${med('nodes')} nodes, +${med('listeners')} listeners, +${med('sheets')} style sheets, script ${Math.round(med('scriptMs'))} ms, ` +
            `style ${Math.round(med('styleMs'))} ms (${med('styles')}), layout ${Math.round(med('layoutMs'))} ms (${med('layouts')}), ` +
            `page heap ${Math.round(runs.at(-1)?.heapMB ?? NaN)} MB, page nodes ${runs.at(-1)?.totalNodes ?? NaN}, ` +
            `kernel widgets/objects ${kernel.trim()}`
        );
      }
    }
  } finally {
    await nb.close();
  }
  return { rows, failures };
}

function printTable(title, rows, what, label) {
  console.log(`\n${title} (${REPEATS} runs each, medians):`);
  console.log(`| ${what} | reply | drawn | messages sent / received | received | nodes added | listeners added | page script | page style |`);
  console.log('|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
  for (const { point, calls } of rows) {
    const { med } = calls[label];
    console.log(
      `| ${point} | ${Math.round(med('reply'))} ms | ${Math.round(med('drawn'))} ms | ${med('sent')} / ${med('received')} | ` +
        `${Math.round(med('receivedKB'))} KB | ${med('nodes')} | ${med('listeners')} | ${Math.round(med('scriptMs'))} ms | ` +
        `${Math.round(med('styleMs'))} ms |`
    );
  }
}

async function main() {
  // A windowing mode of the notebook other than the tests' needs a JupyterLab of its own.
  const lab = new Lab(WINDOWING === 'none' ? {} : { windowingMode: WINDOWING === 'default' ? null : WINDOWING });
  await lab.start();
  await lab.browser.context.addInitScript(COUNT_SOCKETS);
  let views;
  let plain = null;
  try {
    views = await measureSeries(lab, 'long-session', VIEWS);
    if (PLAIN) {
      plain = await measureSeries(lab, 'long-session-plain-cells', PLAIN_CELLS);
    }
  } finally {
    await lab.stop();
  }
  console.log(`\nnotebook windowing: ${WINDOWING}`);
  for (const { label } of MEASURED) {
    printTable(`${label} in one notebook with N views of mixed kinds open`, views.rows, 'views open', label);
    if (plain) {
      printTable(`${label} in one notebook with N plain cells (JupyterLab's own cost of N cells)`, plain.rows, 'plain cells', label);
    }
  }
  console.log('');
  const first = views.rows[0];
  const last = views.rows.at(-1);
  const med = (row, label, key) => row.calls[label].med(key);
  if (first && last && last !== first) {
    for (const { label } of MEASURED) {
      for (const key of ['reply', 'drawn']) {
        const r = med(last, label, key) / med(first, label, key);
        console.log(
          `${label}, ${key} after ${last.point} views / after ${first.point}: ${r.toFixed(2)} (goal: at most ${GOAL_RATIO}) ` +
            `${QUICK ? '(quick run: not a measurement)' : r <= GOAL_RATIO ? 'met' : 'NOT met'}`
        );
        if (plain && plain.rows.length === views.rows.length) {
          const cells = med(plain.rows.at(-1), label, key) / med(plain.rows[0], label, key);
          const own = med(last, label, key) / med(plain.rows.at(-1), label, key);
          console.log(
            `  after ${last.point} plain cells / after ${first.point}: ${cells.toFixed(2)} (JupyterLab's cells alone); ` +
              `after ${last.point} views / after ${last.point} plain cells: ${own.toFixed(2)} (the views' own part)`
          );
        }
      }
    }
  }
  reportFailures(views.failures + (plain?.failures ?? 0));
}

runBenchmark(main);
