// The first chart of a fresh kernel as the user sees it in JupyterLab: a cell imports the package
// and reads the titanic sample, then, after a pause (the user reading or typing), the next cell
// runs `tbm.plot(df, 'Age')`. Measured from its Shift+Enter to the histogram's first bar drawn in
// the page (the kernel's work, the message, the charts' front-end code and plotly's drawing).
// Fresh kernel and page per measurement, medians. The kernel's part alone: bench_first_plot.py.
// In the same run, plotly's own first chart of a fresh kernel for comparison: the same histogram
// with plotly express, shown by `fig.show()` (JupyterLab's plotly renderer) and as a FigureWidget,
// after an import cell of plotly express and pandas.
//
//   TABLOOM_DEV_STAGE=$PWD/build/dev/stage TABLOOM_PY_BIN=$PWD/.venv/bin \
//     node bench/bench_first_plot_page.mjs
//
// BENCH_REPEATS sets the measurements per pause (3); BENCH_PAUSES the pauses in ms between the
// first cell's end and the typing of the second (0,500,3000: at once, the worst case, and users
// who read first); BENCH_KINDS the charts measured, by their names in KINDS separated by commas
// (all three). A failed measurement of tabloom's chart makes the exit status non-zero.
import { Lab } from '../tests/browser/harness.mjs';
import { median, ms, pageValue, reportFailures, runBenchmark, sleep } from './page_steps.mjs';

// BENCH_QUICK=1 (make bench-quick): one measurement of each kind, only to see that it runs to its end.
const QUICK = process.env.BENCH_QUICK === '1';
const REPEATS = Number(process.env.BENCH_REPEATS || (QUICK ? 1 : 3));
const PAUSES = (process.env.BENCH_PAUSES || (QUICK ? '0,1000' : '0,500,3000')).split(',').map(Number);
/** The goals (ms): right after the import cell, and after a pause of at least 3 s. */
const GOAL_AT_ONCE_MS = 1200;
const GOAL_AFTER_READING_MS = 600;
const WAIT_MS = 120_000;

// The titanic sample's path, found without importing the package (whose import starts its warm-up).
const SAMPLE_PATH = `__import__("os").path.join(__import__("importlib.util").util.find_spec("tabloom").submodule_search_locations[0], "datasets", "titanic.csv")`;

const KINDS = {
  tabloom: {
    imports: `import pandas as pd
import tabloom as tbm
df = pd.read_csv(tbm.titanic_csv)`,
    plot: `tbm.plot(df, 'Age')`
  },
  'plotly fig.show()': {
    imports: `import pandas as pd
import plotly.express as px
df = pd.read_csv(${SAMPLE_PATH})`,
    plot: `px.histogram(df, x='Age').show()`
  },
  'plotly FigureWidget': {
    imports: `import pandas as pd
import plotly.express as px
import plotly.graph_objects as go
df = pd.read_csv(${SAMPLE_PATH})`,
    plot: `go.FigureWidget(px.histogram(df, x='Age'))`
  }
};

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

async function measure(lab, kind, pause, k) {
  const nb = await lab.openNotebook(`first-plot-page-${kind}-${pause}-${k}`);
  try {
    await nb.run(KINDS[kind].imports);
    if (pause > 0) {
      await sleep(pause);
    }
    await nb.page.evaluate(ARM);
    await nb.run(KINDS[kind].plot);
    return await pageValue(nb.page, () => window.__tbmFirstPlot.drawn, WAIT_MS, 'the chart');
  } finally {
    await nb.close();
  }
}

const kinds = process.env.BENCH_KINDS ? process.env.BENCH_KINDS.split(',') : Object.keys(KINDS);

async function main() {
  const lab = new Lab();
  await lab.start();
  // kind -> pause -> times (NaN: no chart drawn)
  const results = Object.fromEntries(kinds.map((kind) => [kind, new Map()]));
  let failures = 0;
  try {
    for (const pause of PAUSES) {
      for (let k = 0; k < REPEATS; k++) {
        for (const kind of kinds) {
          // in the quick run, plotly's own charts only right after the import cell
          if (QUICK && kind !== 'tabloom' && pause !== PAUSES[0]) {
            continue;
          }
          let time = NaN;
          try {
            time = await measure(lab, kind, pause, k);
          } catch (err) {
            console.error(`${kind}, pause ${pause} run ${k + 1}: ${err.message}`);
            if (kind === 'tabloom') failures++;
          }
          if (!results[kind].has(pause)) results[kind].set(pause, []);
          results[kind].get(pause).push(time);
        }
      }
    }
  } finally {
    await lab.stop();
  }
  const goalOf = (pause) => (pause === 0 ? GOAL_AT_ONCE_MS : pause >= 3000 ? GOAL_AFTER_READING_MS : null);
  console.log(`\nFirst chart of a fresh kernel in JupyterLab (${REPEATS} runs each), Shift+Enter to the first bar drawn, medians:`);
  console.log(`| pause after the import cell | ${kinds.join(' | ')} | tabloom's charts drawn | tabloom's runs | goal |`);
  console.log(`|---:|${kinds.map(() => '---:').join('|')}|---:|---|---|`);
  for (const pause of PAUSES) {
    const times = results.tabloom?.get(pause) ?? [];
    const mid = median(times);
    const drawn = times.filter(Number.isFinite).length;
    const goal = goalOf(pause);
    const met = goal === null ? '' : `<= ${goal} ms and every chart drawn: ${mid <= goal && drawn === times.length ? 'met' : 'NOT met'}`;
    const cells = kinds.map((kind) => ms(median(results[kind].get(pause) ?? [])));
    console.log(`| ${pause} ms | ${cells.join(' | ')} | ${drawn} of ${times.length} | ${times.map((t) => ms(t)).join(', ')} | ${met} |`);
  }
  reportFailures(failures, "measurement(s) of tabloom's chart");
}

runBenchmark(main);
