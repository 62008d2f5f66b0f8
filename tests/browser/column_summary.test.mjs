// The column summary as a new user meets it: a click on the column name "Age" in the grid
// opens a tab with the heading, the small table and the histogram beside the statistics;
// "Categoric overview" and "show missing values" open; a text column shows its top 10 and
// "show all value counts" opens the grid; a rename from the tab's box retitles the tab.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, kernelCondition } from './steps.mjs';

const lab = useLab();

const SHOW = `import numpy as np, pandas as pd
import tabloom as tbm
rng = np.random.default_rng(0)
n = 60
df = pd.DataFrame({
    "Age": rng.normal(35, 12, n).round(1),
    "city": [f"town {i % 14}" for i in range(n)],
})
df.loc[[3, 17, 40], "Age"] = np.nan
tbm.show(df)`;

// Geometry of the drawn grid (see grid.test.mjs): the name line is the top 22 px; x = 100
// lies in the first column ("Age") behind the row header.
const NAME_LINE_Y = 11;
const FIRST_COLUMN_X = 100;

const CURRENT_COLUMNS = `import gc
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
print(list(keeper.get_current_df().columns))`;

lab.test('a column summary from a click on the column name', async (nb) => {
  await nb.page.setViewportSize({ width: 1400, height: 1100 });
  const cell = await nb.run(SHOW);
  const grid = await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('60 rows × 2 columns').waitFor();
  assert.equal(await nb.eval(CURRENT_COLUMNS), "['Age', 'city']"); // binds `keeper` in the notebook
  const shot = async (name) => {
    await ui.scrollIntoViewIfNeeded();
    await cell.screenshot(name);
  };

  // a click on the name "Age" opens its summary as a new tab
  await grid.scrollIntoViewIfNeeded();
  const box = await grid.boundingBox();
  await nb.page.mouse.click(box.x + FIRST_COLUMN_X, box.y + NAME_LINE_Y);
  const ageTab = ui.locator('.tabloom-tab', { hasText: 'Age' });
  await ageTab.waitFor({ state: 'visible' });
  const shown = ui.locator('.tabloom-min-height-for-tab-viewables:visible').last();
  await shown.locator('h4', { hasText: '"Age"' }).waitFor();
  await shown.getByText("tbm.plot(df, 'Age')").waitFor();
  const small = shown.locator('.tabloom-styled-df').first();
  await small.getByText('Missing values').waitFor();
  assert.equal(await small.locator('td').nth(3).innerText(), '3');
  const histogram = shown.getByText('Histogram', { exact: true });
  await histogram.waitFor();
  const statistics = shown.locator('.widget-output', { hasText: 'Statistics' });
  await statistics.waitFor();
  const left = await histogram.boundingBox();
  const right = await statistics.boundingBox();
  assert.ok(left.x + left.width <= right.x, 'the histogram stands left of the statistics');
  await shot('column-summary-age');

  // the other tabs of the summary are built when chosen
  const strip = shown.locator('.widget-tab').first();
  await strip.getByRole('tab', { name: 'Categoric overview' }).click();
  await shown.getByText('Top 10 values of column').waitFor({ state: 'visible' });
  await shot('column-summary-categoric');
  await strip.getByRole('tab', { name: 'Overview', exact: true }).click();
  await shown.getByRole('button', { name: 'show missing values' }).click();
  await shown.getByText('missing values - 5.00% of all rows are missing').first().waitFor({ state: 'visible' });
  await shown.locator('.tabloom-mosaicry-grid').first().waitFor({ state: 'visible' });
  await shown.getByRole('button', { name: 'hide missing values' }).waitFor();
  await shot('column-summary-missing');

  // a text column: its top 10, and all value counts in a grid on request
  await nb.eval(`keeper.zavirozi.create_tablo_callback_handler()({"type": "tbm_column_retitle", "field": "city"})`);
  await ui.locator('.tabloom-tab', { hasText: 'city' }).waitFor({ state: 'visible' });
  const city = ui.locator('.tabloom-min-height-for-tab-viewables:visible').last();
  await city.locator('h4', { hasText: '"city"' }).waitFor();
  const top = city.locator('.tabloom-styled-df', { hasText: 'Top 10 values of column' });
  await top.waitFor();
  assert.equal(await top.locator('tbody tr').count(), 10);
  await city.getByRole('button', { name: 'show all value counts' }).click();
  await city.getByRole('button', { name: 'hide all value counts' }).waitFor();
  await city.locator('.tabloom-mosaicry-grid').first().waitFor({ state: 'visible' });
  await shot('column-summary-city-all-values');

  // a rename from the box of the Age tab: the tab follows the new name
  await ageTab.first().click();
  const again = ui.locator('.tabloom-min-height-for-tab-viewables:visible').last();
  const input = again.locator('input.tabloom-text-input').first();
  await until('the box to show the column', async () => (await input.inputValue()) === 'Age');
  await input.fill('Years');
  await input.press('Enter');
  await kernelCondition(nb, `list(keeper.get_current_df().columns) == ["Years", "city"]`, 'the rename');
  await ui.locator('.tabloom-tab', { hasText: 'Years' }).waitFor({ state: 'visible' });
  await ui.locator('.tabloom-min-height-for-tab-viewables:visible').last().locator('h4', { hasText: '"Years"' }).waitFor();
  assert.equal(await nb.eval(CURRENT_COLUMNS), "['Years', 'city']");
  await shot('column-summary-renamed');
});

/** How many evaluations of the charts' front-end code the page keeps. */
const figureModules = (nb) => nb.page.evaluate(() => globalThis.__tabloomFigureModules?.size ?? 0);

/** Waits until the kernel holds one widget that brings the figure code, and no other. */
const oneHolder = (nb) =>
  kernelCondition(
    nb,
    `len([w for w in __import__("ipywidgets").widgets.widget._instances.values() if type(w).__name__ == "AnyWidget"]) == 1`,
    'one widget holding the figure code'
  );

lab.test('after the cell that imported the package, a quiet page gets the figure code before its first chart', async (nb) => {
  await nb.run(SHOW.replace('tbm.show(df)', ''));
  const modules = () => figureModules(nb);
  // nobody types or clicks now: the page evaluates it without any interface or chart
  await until('the figure code in the quiet page', async () => (await modules()) === 1);
  await oneHolder(nb);
  const cell = await nb.run('tbm.plot(df, "Age")');
  await cell.locator.locator('.js-plotly-plot .barlayer .bars path').first().waitFor();
  assert.equal(await modules(), 1);
});

lab.test('the charts of a page share one evaluation of the figure code, started once the grid is drawn', async (nb) => {
  const cell = await nb.run(SHOW.replace('tbm.show(df)', 'df["Years"] = df["Age"] * 2\ntbm.show(df)'));
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const modules = () => figureModules(nb);
  // the page evaluates it before any chart is opened
  await until('the figure code in the page', async () => (await modules()) === 1);
  await nb.eval(CURRENT_COLUMNS);
  const ui = cell.locator;
  for (const column of ['Age', 'Years']) {
    await nb.eval(`keeper.zavirozi.create_tablo_callback_handler()({"type": "tbm_column_retitle", "field": "${column}"})`);
    const shown = ui.locator('.tabloom-min-height-for-tab-viewables:visible').last();
    await shown.locator('h4', { hasText: `"${column}"` }).waitFor();
    await shown.locator('.js-plotly-plot .barlayer .bars path').first().waitFor();
  }
  assert.equal(await modules(), 1);
  // however the background warm-up and the charts met, one widget holds the code for them all
  await oneHolder(nb);
  await ui.scrollIntoViewIfNeeded();
  await cell.screenshot('column-summary-second-chart');
});
