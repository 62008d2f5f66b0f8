// A long session in a real JupyterLab: `tbm.show(tips)` (244 rows) measured with 0, 50, 100 and
// 150 views of mixed kinds open in the same notebook: the time from Shift+Enter to the cell's
// reply (its prompt gets its number) and to the grid's first rows drawn, with what the page did
// meanwhile (messages on the kernel's socket each way, their bytes, and the page's DOM nodes,
// event listeners and script time that one view added). A view must cost as much after 150
// others as after none.
//
//   TABLOOM_DEV_STAGE=$PWD/build/dev/stage TABLOOM_PY_BIN=/work/main/.venv/bin \
//     node bench/bench_long_session.mjs
//
// BENCH_REPEATS sets the measurements per point (3); BENCH_POINTS the numbers of views open
// (0,50,100,150). A failed measurement makes the exit status non-zero.
import { Lab } from '../tests/browser/harness.mjs';
import { armFirstView, firstViewShown, median, reportFailures, runBenchmark } from './page_steps.mjs';

// BENCH_QUICK=1 (make bench-quick): few views and one measurement, only to see that it runs to its end.
const QUICK = process.env.BENCH_QUICK === '1';
const REPEATS = Number(process.env.BENCH_REPEATS || (QUICK ? 1 : 3));
const POINTS = (process.env.BENCH_POINTS || (QUICK ? '0,6' : '0,50,100,150')).split(',').map(Number);
const GOAL_RATIO = 1.25;
const WAIT_MS = 120_000;

const SETUP = `import plotly.express as px
import tabloom as tbm
tips = px.data.tips()
tips["when"] = __import__("pandas").date_range("2024-01-01", periods=len(tips), freq="h")`;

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

async function measureShow(nb, cdp) {
  await nb.waitForKernelIdle();
  const before = await pageMetrics(cdp, nb.page);
  // from the Shift+Enter: the reply (the cell's prompt numbered) and the grid's first rows drawn
  await armFirstView(nb.page);
  await nb.run(`tbm.show(tips)`);
  const state = await firstViewShown(nb.page, WAIT_MS, 'the grid');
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

async function main() {
  const lab = new Lab();
  await lab.start();
  await lab.browser.context.addInitScript(COUNT_SOCKETS);
  const rows = [];
  let failures = 0;
  let open = 0;
  try {
    const nb = await lab.openNotebook('long-session');
    const cdp = await nb.page.context().newCDPSession(nb.page);
    await cdp.send('Performance.enable');
    await nb.eval(SETUP);
    let next = 0;
    for (const point of POINTS) {
      while (open < point) {
        await nb.run(VIEWS[next++ % VIEWS.length]);
        open++;
      }
      const runs = [];
      for (let k = 0; k < REPEATS; k++) {
        try {
          runs.push(await measureShow(nb, cdp));
        } catch (err) {
          console.error(`${point} views open, run ${k + 1}: ${err.message}`);
          failures++;
        }
        open++;
      }
      const med = (key) => median(runs.map((r) => r[key]));
      const kernel = await nb.eval(
        `import gc\nfrom ipywidgets.widgets import widget as _w\nprint(len(_w._instances), len(gc.get_objects()))`
      );
      rows.push({ point, runs, med, kernel });
      console.log(
        `${point} views open: reply ${Math.round(med('reply'))} ms, drawn ${Math.round(med('drawn'))} ms, ` +
          `messages ${med('sent')} sent / ${med('received')} received (${Math.round(med('receivedKB'))} KB), ` +
          `+${med('nodes')} nodes, +${med('listeners')} listeners, +${med('sheets')} style sheets, script ${Math.round(med('scriptMs'))} ms, ` +
          `style ${Math.round(med('styleMs'))} ms (${med('styles')}), layout ${Math.round(med('layoutMs'))} ms (${med('layouts')}), ` +
          `page heap ${Math.round(runs.at(-1)?.heapMB ?? NaN)} MB, kernel widgets/objects ${kernel.trim()}`
      );
    }
    await nb.close();
  } finally {
    await lab.stop();
  }
  console.log(`\ntbm.show(tips) in one notebook with N views of mixed kinds open (${REPEATS} runs each, medians):`);
  console.log('| views open | reply | drawn | messages sent / received | received | nodes added | listeners added | page script |');
  console.log('|---:|---:|---:|---:|---:|---:|---:|---:|');
  for (const { point, med } of rows) {
    console.log(
      `| ${point} | ${Math.round(med('reply'))} ms | ${Math.round(med('drawn'))} ms | ${med('sent')} / ${med('received')} | ` +
        `${Math.round(med('receivedKB'))} KB | ${med('nodes')} | ${med('listeners')} | ${Math.round(med('scriptMs'))} ms |`
    );
  }
  const first = rows[0];
  const last = rows.at(-1);
  if (first && last && last !== first) {
    for (const key of ['reply', 'drawn']) {
      const ratio = last.med(key) / first.med(key);
      console.log(
        `${key} after ${last.point} views / after ${first.point}: ${ratio.toFixed(2)} (goal: at most ${GOAL_RATIO}) ` +
          `${QUICK ? '(quick run: not a measurement)' : ratio <= GOAL_RATIO ? 'met' : 'NOT met'}`
      );
    }
  }
  reportFailures(failures);
}

runBenchmark(main);
