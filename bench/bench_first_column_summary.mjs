// The first column summary of a fresh kernel, opened as a newcomer opens it: the titanic sample
// is shown, and once the grid has drawn its rows a click on the column name "Age" in the grid's
// header opens the summary tab. Measured from the click: the tab shown (its title in the tab
// strip and the column's heading in its page) and the histogram drawn (the plotly chart in that
// page with its bars in the document). Then a second open in the same kernel: back to the grid,
// a click on "Fare". Fresh kernel per measurement, medians.
//
//   TABLOOM_DEV_STAGE=$PWD/build/dev/stage TABLOOM_PY_BIN=/work/devvenv/bin \
//     node bench/bench_first_column_summary.mjs
//
// BENCH_REPEATS sets the measurements (3); BENCH_PAUSE_MS the time between the grid's first
// rows and the click (0: at once, the worst case for the imports that warm meanwhile);
// BENCH_SHOTS=1 saves screenshots of each drawn summary into tests/browser/artifacts/;
// BENCH_DEBUG=1 prints the steps on the way (the page's parts as they appear, and the kernel's
// messages to the page, in ms after the click). A failed measurement makes the exit status non-zero.
import { join } from 'node:path';

import { ARTIFACTS, Lab } from '../tests/browser/harness.mjs';
import { median, ms, pageValue, reportFailures, runBenchmark, sleep } from './page_steps.mjs';

// BENCH_QUICK=1 (make bench-quick): one measurement of each kind, only to see that it runs to its end.
const QUICK = process.env.BENCH_QUICK === '1';
const REPEATS = Number(process.env.BENCH_REPEATS || (QUICK ? 1 : 3));
const PAUSE_MS = Number(process.env.BENCH_PAUSE_MS || 0);
const SHOTS = process.env.BENCH_SHOTS === '1';
const GOAL_MS = 1500;
const WAIT_MS = 120_000;

// The sample's columns, in the grid's order.
const COLUMNS = ['PassengerId', 'Survived', 'Pclass', 'Name', 'Sex', 'Age', 'SibSp', 'Parch', 'Ticket', 'Fare', 'Cabin', 'Embarked'];

const SHOW = `import pandas as pd
import tabloom as tbm
df = pd.read_csv(tbm.titanic_csv)
tbm.show(df)`;

// The grid's header: the name line is its top 22 px; the vertical lines between the columns
// run through the whole header, above the names' text at y = 2.
const NAME_LINE_Y = 11;
const LINE_SCAN_Y = 2;

// In the page: the grid's shown content canvas, once its first body rows show text.
const GRID_DRAWN = () =>
  new Promise((resolve) => {
    const look = () => {
      const canvas = [...document.querySelectorAll('.tabloom-grid .lm-DataGrid canvas')].find(
        (c) => c.parentElement.querySelector('canvas') === c && c.width > 0 && c.offsetParent !== null
      );
      if (canvas) {
        const ratio = canvas.width / canvas.clientWidth || 1;
        const w = Math.min(300, canvas.clientWidth - 100);
        const data = canvas.getContext('2d').getImageData(100 * ratio, 64 * ratio, w * ratio, 46 * ratio).data;
        let ink = 0;
        for (let i = 0; i < data.length; i += 4) {
          if (data[i + 3] > 0 && data[i] + data[i + 1] + data[i + 2] < 300) {
            ink++;
          }
        }
        if (ink > 20) {
          resolve(true);
          return;
        }
      }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });

// In the page: the x (CSS px, from the canvas' left) of the middle of each column in the
// header, the row header first, found from the header's vertical lines (thin runs of pixels
// that differ from the header's background).
const COLUMN_MIDDLES = (y) => {
  const canvas = [...document.querySelectorAll('.tabloom-grid .lm-DataGrid canvas')].find(
    (c) => c.parentElement.querySelector('canvas') === c && c.width > 0 && c.offsetParent !== null
  );
  const ratio = canvas.width / canvas.clientWidth || 1;
  const row = canvas.getContext('2d').getImageData(0, Math.round(y * ratio), canvas.width, 1).data;
  const background = [row[4], row[5], row[6]];
  const differs = (x) => {
    const i = x * 4;
    return Math.abs(row[i] - background[0]) + Math.abs(row[i + 1] - background[1]) + Math.abs(row[i + 2] - background[2]) > 12;
  };
  const middles = [];
  let left = 0;
  for (let x = 1; x < canvas.width; x++) {
    if (!differs(x)) {
      continue;
    }
    let end = x;
    while (end + 1 < canvas.width && differs(end + 1)) {
      end++;
    }
    if (end - x + 1 > 3 * ratio) {
      break; // the empty space right of the last column
    }
    middles.push((left + x) / 2 / ratio);
    left = x;
    x = end;
  }
  return middles;
};

// In the page: from the next pointer press on, the times (ms after it) at which the summary
// tab of `column` shows and at which its histogram has its bars drawn.
const ARM = (column) => {
  const state = { t0: null, tab: null, histogram: null, marks: {} };
  window.__tbmSummary = state;
  // the steps on the way, for BENCH_DEBUG: in the shown page of the column, once it is there
  const MARKS = {
    histogramHeading: (page) => [...page.querySelectorAll('h4')].some((h) => h.textContent.trim() === 'Histogram'),
    statistics: (page) => [...page.querySelectorAll('th, td')].some((h) => h.textContent.trim() === 'StdDev'),
    plotlyDiv: (page) => page.querySelectorAll('.js-plotly-plot').length > 0,
    plotlyAxes: (page) => page.querySelectorAll('.js-plotly-plot .xtick').length > 0
  };
  const shownPage = () =>
    [...document.querySelectorAll('.tabloom-min-height-for-tab-viewables')].find(
      (el) =>
        el.offsetParent !== null && [...el.querySelectorAll('h4')].some((h) => h.textContent.trim() === `"${column}"`)
    );
  const tabTitled = () =>
    [...document.querySelectorAll('.tabloom-tab .tabloom-tab-title')].some(
      (el) => el.offsetParent !== null && el.textContent.trim() === column
    );
  const barsIn = (page) =>
    [...page.querySelectorAll('.js-plotly-plot .barlayer .bars path')].filter((p) => {
      const d = p.getAttribute('d') || '';
      return d.length > 0 && d !== 'M0,0Z' && p.getBoundingClientRect().height > 0;
    }).length;
  const look = () => {
    const now = performance.now() - state.t0;
    const page = shownPage();
    if (page) {
      state.marks.page ??= Math.round(now);
    }
    for (const [name, seen] of Object.entries(MARKS)) {
      if (page && state.marks[name] === undefined && seen(page)) {
        state.marks[name] = Math.round(now);
      }
    }
    if (state.tab === null && page && tabTitled()) {
      state.tab = now;
    }
    if (page && barsIn(page) > 0) {
      state.histogram = now;
      state.tab ??= now;
      return;
    }
    if (now < 120_000) {
      requestAnimationFrame(look);
    }
  };
  document.addEventListener(
    'pointerdown',
    () => {
      state.t0 = performance.now();
      requestAnimationFrame(look);
    },
    { capture: true, once: true }
  );
};

/** Clicks the name of the grid's column `position` (0: the first body column) and times the open. */
async function openSummary(nb, grid, position, column, shot) {
  const middles = await nb.page.evaluate(COLUMN_MIDDLES, LINE_SCAN_Y);
  if (process.env.BENCH_DEBUG) {
    console.error(`${column}: column middles ${JSON.stringify(middles.map(Math.round))}`);
  }
  if (middles.length < position + 2) {
    throw new Error(`the grid's header shows ${middles.length - 1} columns, not column ${position + 1}`);
  }
  const box = await grid.boundingBox();
  await nb.page.evaluate(ARM, column);
  const clicked = Date.now();
  if (process.env.BENCH_DEBUG) {
    nb.frames.length = 0;
  }
  await nb.page.mouse.click(box.x + middles[position + 1], box.y + NAME_LINE_Y);
  const histogram = await pageValue(nb.page, () => window.__tbmSummary.histogram, WAIT_MS, `the histogram of ${column}`);
  const tab = await nb.page.evaluate(() => window.__tbmSummary.tab);
  if (process.env.BENCH_DEBUG) {
    console.error(`${column}: ${JSON.stringify(await nb.page.evaluate(() => window.__tbmSummary.marks))}`);
    console.error(`${column} kernel messages: ${nb.frames.map((f) => `${f.t - clicked} ${f.what}`).join('\n  ')}`);
  }
  if (shot) {
    await nb.page.screenshot({ path: join(ARTIFACTS, `bench-column-summary-${shot}.png`) });
  }
  return { tab, histogram };
}

async function measure(lab, k) {
  // the kernel's messages as the page receives them, for BENCH_DEBUG
  const frames = [];
  const hook = (page) => {
    page.on('websocket', (ws) => {
      ws.on('framereceived', ({ payload }) => {
        const text = typeof payload === 'string' ? payload : payload.toString('latin1');
        const type = /"msg_type":\s*"([a-z_]+)"/.exec(text)?.[1];
        const model = /"_model_name":\s*"([A-Za-z]+)"/.exec(text)?.[1];
        const state = /"execution_state":\s*"([a-z]+)"/.exec(text)?.[1];
        frames.push({ t: Date.now(), what: `${type} ${model ?? ''} ${state ?? ''} ${text.length}` });
      });
      ws.on('framesent', ({ payload }) => {
        const text = typeof payload === 'string' ? payload : payload.toString('latin1');
        const type = /"msg_type":\s*"([a-z_]+)"/.exec(text)?.[1];
        frames.push({ t: Date.now(), what: `SENT ${type} ${text.slice(0, 0)}${text.length}` });
      });
    });
  };
  if (process.env.BENCH_DEBUG) {
    lab.browser.context.once('page', hook);
  }
  const nb = await lab.openNotebook(`first-column-summary-${k}`);
  nb.frames = frames;
  try {
    await nb.page.setViewportSize({ width: 1920, height: 1100 });
    const cell = await nb.run(SHOW);
    const grid = await cell.widget('.tabloom-grid .lm-DataGrid');
    await grid.scrollIntoViewIfNeeded();
    await nb.page.evaluate(GRID_DRAWN);
    if (PAUSE_MS > 0) {
      await sleep(PAUSE_MS);
    }
    // wide enough that the grid shows "Fare" beside the sample's long names
    const first = await openSummary(nb, grid, COLUMNS.indexOf('Age'), 'Age', SHOTS && `age-${k}`);
    // back to the grid's tab, the first of the strip
    await cell.locator.locator('.tabloom-tab').first().click();
    await grid.waitFor({ state: 'visible' });
    await nb.page.evaluate(GRID_DRAWN);
    const second = await openSummary(nb, grid, COLUMNS.indexOf('Fare'), 'Fare', SHOTS && `fare-${k}`);
    return { first, second };
  } finally {
    await nb.close();
  }
}

async function main() {
  const lab = new Lab();
  await lab.start();
  const results = [];
  try {
    for (let k = 0; k < REPEATS; k++) {
      let r;
      try {
        r = await measure(lab, k);
      } catch (err) {
        r = { first: { tab: NaN, histogram: NaN }, second: { tab: NaN, histogram: NaN }, error: err.message };
      }
      results.push(r);
      console.error(`run ${k + 1}: ${JSON.stringify(r)}`);
    }
  } finally {
    await lab.stop();
  }
  const of = (which, what) => median(results.map((r) => r[which][what]));
  console.log(`\nColumn summary from a click on a column name in the grid (fresh kernel, ${REPEATS} runs, ` +
    `click ${PAUSE_MS} ms after the grid's first rows), medians:`);
  console.log('| open | click to the tab shown | click to the histogram drawn |');
  console.log('|---|---:|---:|');
  console.log(`| first ("Age") | ${ms(of('first', 'tab'))} | ${ms(of('first', 'histogram'))} |`);
  console.log(`| second ("Fare") | ${ms(of('second', 'tab'))} | ${ms(of('second', 'histogram'))} |`);
  const first = of('first', 'histogram');
  console.log(`\nfirst histogram: ${ms(first)} (goal: at most ${GOAL_MS} ms) ${first <= GOAL_MS ? 'met' : 'NOT met'}`);
  reportFailures(results.filter((r) => r.error).length);
}

runBenchmark(main);
