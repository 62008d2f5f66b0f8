// The figure property settings of the plot creator, tried as a new user would: a candlestick of
// daily prices with a range slider and date range selectors; a scatter with a log y axis, a
// rotated x-axis label, a title per axis and a rectangle, exported as JSON and as a PNG that
// appear beside the notebook.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, choose, kernelCondition } from './steps.mjs';

const lab = useLab();

const PRICES = `import numpy as np, pandas as pd
import tabloom as tbm
rng = np.random.default_rng(3)
close = 100 + rng.normal(0, 1, 120).cumsum()
prices = pd.DataFrame({"Date": pd.date_range("2024-01-01", periods=120, freq="D"), "Open": close + rng.normal(0, 0.5, 120),
                       "High": close + 2, "Low": close - 2, "Close": close})
tbm.show(prices)`;

/** Opens the plot creator from the main window's "Create plot" button. */
async function openPlotCreator(nb, code, rows) {
  await nb.page.setViewportSize({ width: 1400, height: 1100 });
  const cell = await nb.run(code);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText(rows).waitFor();
  await ui.getByRole('button', { name: 'Create plot' }).click();
  const creator = ui.locator('.tabloom-plot-creator');
  await creator.waitFor({ state: 'visible' });
  return { cell, ui, creator };
}

/** The figure type chooser: the select in the row labelled "Figure type". */
const typeSelect = (creator) =>
  creator.locator('.widget-hbox', { has: creator.page().getByText('Figure type', { exact: true }) })
    .locator('.tabloom-singleselect .ts-control').first();

/** Adds a property through the "Search properties" search; returns the row block of the new setting. */
async function addProperty(nb, creator, name) {
  const before = await creator.locator('.tabloom-block').count();
  const search = creator.getByPlaceholder('Search properties');
  await search.click();
  await search.fill(name);
  const option = nb.page.locator('.ts-dropdown:visible .option').filter({ hasText: name }).first();
  await option.waitFor({ state: 'visible' });
  await option.click();
  await until(`the row of ${name}`, async () => (await creator.locator('.tabloom-block').count()) > before);
  const row = creator.locator('.tabloom-block', { has: nb.page.getByText(name, { exact: true }) }).last();
  await row.waitFor({ state: 'visible' });
  return row;
}

/** Types into a field of a setting and presses Enter (which asks for the new figure). */
async function typeAndEnter(field, text) {
  await field.click();
  await field.fill(text);
  await field.press('Enter');
}

const figure = (creator) => creator.locator('.js-plotly-plot');

lab.test('a candlestick of daily prices with a range slider and date range selectors', async (nb) => {
  const { cell, creator } = await openPlotCreator(nb, PRICES, '120 rows × 5 columns');
  await choose(nb, typeSelect(creator), 'Candlestick');
  // the five columns are found by their names, so the candlestick draws at once
  await figure(creator).locator('.main-svg').first().waitFor({ state: 'visible' });
  await creator.locator('.js-plotly-plot .trace.boxes, .js-plotly-plot .candlestick').first().waitFor({ state: 'attached' });

  await addProperty(nb, creator, 'xAxis: date range selectors');
  await figure(creator).locator('.rangeselector').getByText('YTD', { exact: true }).waitFor({ state: 'visible' });
  const slider = await addProperty(nb, creator, 'xAxis: range slider');
  await figure(creator).locator('.rangeslider-container').first().waitFor({ state: 'attached' });
  await cell.screenshot('plot-creator-candlestick');

  // unticking the slider draws the figure without it
  await slider.getByText('Show range slider').click();
  await until('the figure without range slider',
    async () => (await figure(creator).locator('.rangeslider-container').count()) === 0);
  await figure(creator).locator('.rangeselector').getByText('1m', { exact: true }).waitFor({ state: 'visible' });
});

const POINTS = `import numpy as np, pandas as pd, os
import tabloom as tbm
rng = np.random.default_rng(5)
points = pd.DataFrame({"size": rng.uniform(1, 1000, 60).round(1), "price": rng.lognormal(3, 1.2, 60).round(2),
                       "kind": rng.choice(["small", "large"], 60)})
for leftover in ("fig.json", "fig.png"):
    if os.path.exists(leftover):
        os.remove(leftover)
tbm.show(points)`;

lab.test('a scatter with axis settings and a rectangle, exported as JSON and PNG', async (nb) => {
  const { cell, creator } = await openPlotCreator(nb, POINTS, '60 rows × 3 columns');
  await choose(nb, typeSelect(creator), 'Scatter');
  const xRow = creator.locator('.tabloom-block', { has: nb.page.getByText('xAxis', { exact: true }) }).first();
  await choose(nb, xRow.locator('.ts-control').first(), 'size');
  const yRow = creator.locator('.tabloom-block', { has: nb.page.getByText('yAxis', { exact: true }) }).first();
  await choose(nb, yRow.locator('.ts-control').first(), 'price');
  await figure(creator).locator('.scatterlayer .point').first().waitFor({ state: 'attached' });

  await addProperty(nb, creator, 'yAxis: log scale');
  await figure(creator).locator('.ytick', { hasText: 'e+' }).first().waitFor({ state: 'attached' });

  const rotate = await addProperty(nb, creator, 'xAxis: rotate axis labels');
  await typeAndEnter(rotate.getByPlaceholder('Rotation angle e.g. 90 or -90'), '45');
  await until('x tick labels turned by 45 degrees', async () =>
    ((await figure(creator).locator('.xtick text').first().getAttribute('transform')) || '').includes('rotate(45'));

  const xTitle = await addProperty(nb, creator, 'xAxis: title');
  await typeAndEnter(xTitle.getByPlaceholder('Title'), 'Size in m²');
  const yTitle = await addProperty(nb, creator, 'yAxis: title');
  await typeAndEnter(yTitle.getByPlaceholder('Title'), 'Price');
  await figure(creator).getByText('Size in m²').waitFor({ state: 'visible' });
  await figure(creator).getByText('Price', { exact: true }).waitFor({ state: 'visible' });

  const rect = await addProperty(nb, creator, 'Shape: draw rectangle');
  await typeAndEnter(rect.getByPlaceholder('to').first(), '400');
  await typeAndEnter(rect.getByPlaceholder('from').nth(1), '10');  // a log axis has no 0
  await typeAndEnter(rect.getByPlaceholder('to').nth(1), '50');
  await figure(creator).locator('.shapelayer path, .layer-below .shapelayer path').first().waitFor({ state: 'attached' });
  await cell.screenshot('plot-creator-scatter-axes');

  const json = await addProperty(nb, creator, 'Figure: export as JSON file');
  await typeAndEnter(json.getByPlaceholder('File name e.g. fig.json'), 'fig.json');
  await kernelCondition(nb, 'os.path.exists("fig.json")', 'fig.json beside the notebook');
  await json.getByText('The figure was written to').waitFor({ state: 'visible' });

  const image = await addProperty(nb, creator, 'Figure: export as static image');
  await typeAndEnter(image.getByPlaceholder('File name e.g. fig.png'), 'fig.png');
  await kernelCondition(nb, 'os.path.exists("fig.png") and open("fig.png", "rb").read(4) == b"\\x89PNG"',
    'fig.png beside the notebook');
  await image.getByText('The figure was written to').waitFor({ state: 'visible' });
  await creator.scrollIntoViewIfNeeded();
  await cell.screenshot('plot-creator-exported');
  const saved = await nb.eval(`import plotly.io as pio
saved = pio.read_json("fig.json")
print(saved.layout.yaxis.type, saved.layout.xaxis.tickangle, saved.layout.xaxis.title.text, len(saved.layout.shapes))`);
  assert.equal(saved, 'log 45 Size in m² 1');
});
