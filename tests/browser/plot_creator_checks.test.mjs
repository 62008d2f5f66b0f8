// Typed texts that cannot work, as a user meets them in the plot creator: a line over a date axis
// takes days typed as 2024-01-10, a colour plotly does not know keeps the line out of the figure
// (which stays drawn) and its row says what the field takes, and the mended colour draws it.
import { useLab } from './harness.mjs';
import { until, choose, kernelCondition } from './steps.mjs';
import { addProperty } from './plot_creator_steps.mjs';

const lab = useLab();

const PRICES = `import numpy as np, pandas as pd
import tabloom as tbm
rng = np.random.default_rng(3)
prices = pd.DataFrame({"Date": pd.date_range("2024-01-01", periods=90, freq="D"),
                       "Close": 100 + rng.normal(0, 1, 90).cumsum()})
tbm.show(prices)`;

const BUILDER = `import gc
from tabloom.views.figure_builder import FigureBuilder
(builder,) = [b for b in gc.get_objects() if isinstance(b, FigureBuilder)]`;

async function typeAndEnter(field, text) {
  await field.click();
  await field.fill(text);
  await field.press('Enter');
}

lab.test('a line over a date axis: days as typed, a bad colour said in its row, the figure kept', async (nb) => {
  await nb.page.setViewportSize({ width: 1400, height: 1200 });
  const cell = await nb.run(PRICES);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('90 rows × 2 columns').waitFor();
  await ui.getByRole('button', { name: 'Create plot' }).click();
  const creator = ui.locator('.tabloom-plot-creator');
  await creator.waitFor({ state: 'visible' });
  await nb.eval(BUILDER);
  const typeRow = creator.locator('.widget-hbox', { has: nb.page.getByText('Figure type', { exact: true }) });
  await choose(nb, typeRow.locator('.tabloom-singleselect .ts-control').first(), 'Line');
  const block = (name) => creator.locator('.tabloom-block', { has: nb.page.getByText(name, { exact: true }) }).first();
  await choose(nb, block('xAxis').locator('.ts-control').first(), 'Date');
  await choose(nb, block('yAxis').locator('.ts-control').first(), 'Close');
  const figure = creator.locator('.js-plotly-plot');
  await figure.locator('.scatterlayer .trace').first().waitFor({ state: 'attached' });

  const line = await addProperty(nb, creator, 'Shape: draw line');
  await typeAndEnter(line.getByPlaceholder('from').first(), '2024-01-10');
  await typeAndEnter(line.getByPlaceholder('to').first(), '2024-1-25');
  await typeAndEnter(line.getByPlaceholder('from').nth(1), '95');
  await typeAndEnter(line.getByPlaceholder('to').nth(1), '105');
  await kernelCondition(nb, `"x0='2024-01-10', x1='2024-1-25'" in (builder._last_code or "")`, 'the days as texts');
  const shapes = figure.locator('.shapelayer path');
  await until('the line over the figure', async () => (await shapes.count()) === 1);

  await typeAndEnter(line.getByPlaceholder('color'), 'grean');
  await line.getByText("'grean' is not accepted").waitFor({ state: 'visible' });
  await line.getByText('a CSS colour name such as green').waitFor({ state: 'visible' });
  await kernelCondition(nb, `"add_shape" not in (builder._last_code or "")`, 'the figure without the line');
  await until('the figure drawn without the line', async () => (await shapes.count()) === 0);
  await figure.locator('.scatterlayer .trace').first().waitFor({ state: 'attached' });
  await creator.scrollIntoViewIfNeeded();
  await cell.screenshot('plot-creator-bad-colour');

  await typeAndEnter(line.getByPlaceholder('color'), 'crimson');
  await until('the line drawn again', async () => (await shapes.count()) === 1);
  await line.getByText('is not accepted').waitFor({ state: 'detached' });
});
