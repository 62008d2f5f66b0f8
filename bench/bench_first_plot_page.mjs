// The first chart of a fresh kernel as the user sees it in JupyterLab: a cell imports the package
// and reads the titanic sample, then, after a pause (the user reading or typing), the next cell
// runs `tbm.plot(df, 'Age')`. Measured from its Shift+Enter to the histogram's first bar drawn in
// the page (the kernel's work, the message, the charts' front-end code and plotly's drawing).
// Fresh kernel and page per measurement, medians. The kernel's part alone: bench_first_plot.py.
//
//   TABLOOM_DEV_STAGE=$PWD/build/dev/stage TABLOOM_PY_BIN=$PWD/.venv/bin \
//     node bench/bench_first_plot_page.mjs
//
// BENCH_REPEATS sets the measurements per pause (3); BENCH_PAUSES the pauses in ms between the
// first cell's end and the typing of the second (0,3000: at once, the worst case, and a user who
// reads first). A failed measurement makes the exit status non-zero.
import { Lab } from '../tests/browser/harness.mjs';

// BENCH_QUICK=1 (make bench-quick): one measurement of each kind, only to see that it runs to its end.
const QUICK = process.env.BENCH_QUICK === '1';
const REPEATS = Number(process.env.BENCH_REPEATS || (QUICK ? 1 : 3));
const PAUSES = (process.env.BENCH_PAUSES || (QUICK ? '0,1000' : '0,3000')).split(',').map(Number);
const GOAL_MS = 1000;
const WAIT_MS = 120_000;

const IMPORT = `import pandas as pd
import tabloom as tbm
df = pd.read_csv(tbm.titanic_csv)`;

// In the page: from the next Shift+Enter on, the time (ms after it) of the first bar drawn.
const ARM = () => {
  const state = { t0: null, drawn: null };
  window.__tbmFirstPlot = state;
  const look = () => {
    const bar = document.querySelector('.js-plotly-plot .barlayer .bars path');
    const d = bar?.getAttribute('d') || '';
    if (bar && d.length > 0 && d !== 'M0,0Z') {
      state.drawn = performance.now() - state.t0;
      return;
    }
    requestAnimationFrame(look);
  };
  document.addEventListener(
    'keydown',
    (event) => {
      if (event.key === 'Enter' && event.shiftKey && state.t0 === null) {
        state.t0 = performance.now();
        requestAnimationFrame(look);
      }
    },
    true
  );
};

async function measure(lab, pause, k) {
  const nb = await lab.openNotebook(`first-plot-page-${pause}-${k}`);
  try {
    await nb.run(IMPORT);
    if (pause > 0) {
      await new Promise((r) => setTimeout(r, pause));
    }
    await nb.page.evaluate(ARM);
    await nb.run(`tbm.plot(df, 'Age')`);
    const deadline = Date.now() + WAIT_MS;
    for (;;) {
      const drawn = await nb.page.evaluate(() => window.__tbmFirstPlot.drawn);
      if (drawn !== null) {
        return drawn;
      }
      if (Date.now() > deadline) {
        throw new Error('timed out waiting for the chart');
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  } finally {
    await nb.close();
  }
}

function median(values) {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return v.length ? v[Math.floor((v.length - 1) / 2)] : NaN;
}

async function main() {
  const lab = new Lab();
  await lab.start();
  const rows = [];
  let failures = 0;
  try {
    for (const pause of PAUSES) {
      const times = [];
      for (let k = 0; k < REPEATS; k++) {
        try {
          times.push(await measure(lab, pause, k));
        } catch (err) {
          console.error(`pause ${pause} run ${k + 1}: ${err.message}`);
          times.push(NaN);
          failures++;
        }
      }
      rows.push([pause, median(times), times]);
    }
  } finally {
    await lab.stop();
  }
  console.log(`\nFirst tbm.plot of a fresh kernel in JupyterLab (${REPEATS} runs each), Shift+Enter to the first bar drawn:`);
  console.log('| pause after the import cell | median | runs |');
  console.log('|---:|---:|---|');
  for (const [pause, mid, times] of rows) {
    console.log(`| ${pause} ms | ${Math.round(mid)} ms | ${times.map((t) => Math.round(t)).join(', ')} |`);
  }
  const read = rows.find(([pause]) => pause >= 1000);
  if (read) {
    console.log(`\nafter a pause of ${read[0]} ms: ${Math.round(read[1])} ms (goal: at most ${GOAL_MS} ms) ${read[1] <= GOAL_MS ? 'met' : 'NOT met'}`);
  }
  if (failures > 0) {
    console.error(`${failures} measurement(s) failed`);
    process.exitCode = 1;
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
