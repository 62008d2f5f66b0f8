// The first view of each kind in a fresh kernel, as the user sees it in JupyterLab: a cell
// imports the package and builds the frame (not timed), then, after a pause (the user reading
// or typing), the next cell shows one view. Once that view is drawn and after the same pause,
// a further cell calls the same view again: the view in a warm kernel (its code imported, its
// first figure made, the page's chart code evaluated).
// Measured from its Shift+Enter to the cell's reply (its prompt gets its number) and to the
// view drawn in the page (the chart's traces, the grid's first rows, the table's rows).
// Frame A: 1,000,000 rows of 11 columns of mixed kinds (floats with outliers, integers, a
// category, text as string[pyarrow] where pyarrow is there, mixed objects, time-zone dates,
// durations, nullable Int64 and boolean); frame B: 1,797 rows of 65 columns (the digits' shape).
// Fresh kernel and notebook per measurement (the first call and the warm one), medians.
// Goals: each first view drawn within 1.0 s of Shift+Enter (the predictor patterns, which
// score every pair of columns, within 1.5 s), each warm one within 1.0 s.
//
//   TABLOOM_DEV_STAGE=$PWD/build/dev/stage TABLOOM_PY_BIN=/work/main/.venv/bin \
//     node bench/bench_first_views.mjs
//
// BENCH_REPEATS sets the measurements per view (3); BENCH_PAUSE the pause in ms between the
// frame's cell and the view's (3000); BENCH_ROWS the rows of frame A; BENCH_VIEWS
// a text that the calls to measure contain (all of them by default). A failed measurement makes
// the exit status non-zero.
import { Lab } from '../tests/browser/harness.mjs';
import { armFirstView, firstViewShown, median, reportFailures, runBenchmark, sleep } from './page_steps.mjs';

// BENCH_QUICK=1 (make bench-quick): small frames and one measurement, only to see that it runs to its end.
const QUICK = process.env.BENCH_QUICK === '1';
const REPEATS = Number(process.env.BENCH_REPEATS || (QUICK ? 1 : 3));
const N_ROWS = Number(process.env.BENCH_ROWS || (QUICK ? 20_000 : 1_000_000));
const PAUSE_MS = Number(process.env.BENCH_PAUSE ?? (QUICK ? 1000 : 3000));
const GOAL_MS = 1000;
// the predictive power of every pair of columns: a longer computation than any other view's
const PATTERNS_GOAL_MS = 1500;
const WARM_GOAL_MS = 1000;
const WAIT_MS = 180_000;

const FRAME_A = `import numpy as np, pandas as pd
import tabloom as tbm
rng = np.random.default_rng(0)
n = ${N_ROWS}
try:
    import pyarrow  # noqa: F401
    text_dtype = "string[pyarrow]"
except ImportError:
    text_dtype = "string"
floats = rng.normal(50, 10, n)
floats[rng.integers(0, n, 20)] = 1e15
df = pd.DataFrame({
    "float": floats,
    "int": rng.integers(0, 1000, n),
    "category": pd.Categorical(rng.choice(["red", "green", "blue", "black"], n)),
    "text": pd.array(np.array([f"item {i}" for i in range(1000)], dtype=object)[rng.integers(0, 1000, n)], dtype=text_dtype),
    "mixed": np.array([1, "two", 3.0, None], dtype=object)[rng.integers(0, 4, n)],
    "when": pd.date_range("2020-01-01", periods=n, freq="min", tz="Europe/Oslo"),
    "duration": pd.to_timedelta(rng.integers(0, 86_400, n), unit="s"),
    "nullable_int": pd.array(np.where(rng.random(n) < 0.1, None, rng.integers(0, 50, n)), dtype="Int64"),
    "nullable_bool": pd.array(np.where(rng.random(n) < 0.1, None, rng.random(n) < 0.5), dtype="boolean"),
    "target": rng.normal(0, 1, n),
    "small": rng.integers(0, 5, n),
})
print(df.shape)`;

const FRAME_B = `import numpy as np, pandas as pd
import tabloom as tbm
rng = np.random.default_rng(0)
df = pd.DataFrame(rng.integers(0, 17, (1797, 64)).astype(float), columns=[f"pixel_{i // 8}_{i % 8}" for i in range(64)])
df["target"] = rng.integers(0, 10, 1797)
print(df.shape)`;

// What is drawn once a view shows (besides a grid's canvas with text: the main grid, the
// heatmaps): a chart's axes, a static image, the rows of a table, the list's buttons.
const CHART = '.js-plotly-plot .xtick, .jp-RenderedSVG img, .jp-RenderedSVG svg, .jp-RenderedImage img';
const ROWS = '.tabloom-glimpse-row, .jp-OutputArea-output table td';
const BUTTONS = '.tabloom-embeddable button';

const VIEWS_A = [
  ['tbm.show(df)', ''],
  ['tbm.plot(df, "float")', CHART],
  ['from tabloom.datascope.bin_explorer import BinExplorer\nBinExplorer(df, "target")', CHART],
  ['tbm.plot(df, "category")', ROWS],
  ['tbm.plot(df, "float", "int")', CHART],
  ['tbm.over_time(df, "float")', CHART],
  ['tbm.glimpse(df)', ROWS],
  ['tbm.columns(df)', BUTTONS],
  ['tbm.correlations(df)', CHART],
  ['tbm.patterns(df)', CHART],
  ['tbm.predictors(df, "target")', `${ROWS}, ${BUTTONS}, ${CHART}`]
];
const VIEWS_B = [
  ['tbm.show(df)', ''],
  ['tbm.plot(df, "pixel_2_3")', CHART],
  ['tbm.plot(df, "pixel_2_3", "pixel_4_4")', CHART],
  ['tbm.glimpse(df)', ROWS],
  ['tbm.columns(df)', BUTTONS],
  ['tbm.correlations(df)', CHART],
  ['tbm.predictors(df, "target")', `${ROWS}, ${BUTTONS}, ${CHART}`]
];

// Measured from the next Shift+Enter on (page_steps' armFirstView): the reply (the cell's prompt
// numbered) and the first frame in which the cell's output shows an inked grid or one of `selector`.
// { fresh, warm }: the first call of the kernel and the same call in a further cell after it.
async function measure(lab, frame, code, selector, k) {
  const nb = await lab.openNotebook(`first-view-${k}`);
  try {
    await nb.eval(frame);
    const views = {};
    for (const run of ['fresh', 'warm']) {
      await sleep(PAUSE_MS);
      await armFirstView(nb.page, selector);
      await nb.run(code, { timeout: WAIT_MS });
      views[run] = await firstViewShown(nb.page, WAIT_MS, `${code} to be drawn (${run})`);
    }
    return views;
  } finally {
    await nb.close();
  }
}

async function main() {
  const lab = new Lab();
  await lab.start();
  const rows = [];
  let failures = 0;
  try {
    for (const [label, frame, views] of [
      [`A (${N_ROWS.toLocaleString('en')} rows x 11)`, FRAME_A, VIEWS_A],
      ['B (1,797 rows x 65)', FRAME_B, QUICK ? VIEWS_B.slice(0, 3) : VIEWS_B]
    ]) {
      for (const [code, selector] of views.filter(([call]) => call.includes(process.env.BENCH_VIEWS ?? ''))) {
        const runs = [];
        for (let k = 0; k < REPEATS; k++) {
          try {
            runs.push(await measure(lab, frame, code, selector, k));
          } catch (err) {
            console.error(`${label} ${code} run ${k + 1}: ${err.message}`);
            failures++;
          }
        }
        const row = { label, code, runs };
        for (const run of ['fresh', 'warm']) {
          row[run] = {
            drawn: median(runs.map((r) => r[run].drawn)),
            reply: median(runs.map((r) => r[run].reply)),
            runs: runs.map((r) => Math.round(r[run].drawn)).join(', ')
          };
        }
        rows.push(row);
        console.log(
          `${label} ${code.replace(/\n/g, '; ')}: drawn ${Math.round(row.fresh.drawn)} ms (reply ${Math.round(row.fresh.reply)} ms), ` +
            `warm ${Math.round(row.warm.drawn)} ms (reply ${Math.round(row.warm.reply)} ms)`
        );
      }
    }
  } finally {
    await lab.stop();
  }
  console.log(
    `\nFirst view of each kind in a fresh kernel, and the same call again in the warm kernel (${REPEATS} runs each, ` +
      `medians; each view's cell ${PAUSE_MS} ms after the cell before it), Shift+Enter to drawn (reply):`
  );
  const goal = (drawn, ms) =>
    `at most ${ms} ms: ${QUICK ? 'quick run: not a measurement' : drawn <= ms ? 'met' : 'NOT met'}`;
  console.log(`| frame | view | fresh: drawn (reply) | runs drawn | goal | warm: drawn (reply) | runs drawn | goal |`);
  console.log('|---|---|---:|---|---|---:|---|---|');
  for (const { label, code, fresh, warm } of rows) {
    const freshGoal = code.includes('patterns') ? PATTERNS_GOAL_MS : GOAL_MS;
    console.log(
      `| ${label} | \`${code.replace(/\n/g, '; ')}\` | ${Math.round(fresh.drawn)} ms (${Math.round(fresh.reply)}) | ${fresh.runs} | ` +
        `${goal(fresh.drawn, freshGoal)} | ${Math.round(warm.drawn)} ms (${Math.round(warm.reply)}) | ${warm.runs} | ` +
        `${goal(warm.drawn, WARM_GOAL_MS)} |`
    );
  }
  reportFailures(failures);
}

runBenchmark(main);
