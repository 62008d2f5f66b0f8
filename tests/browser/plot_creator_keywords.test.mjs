// The keyword settings of the plot creator as a new user tries them on the sample data: a bar
// chart with a colour column, grouped bars and a reversed continuous theme; a line chart of two
// columns that keeps the first when it becomes a density heatmap; a histogram with 20 bins
// whose typed "nan" is refused. The figure follows each change.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { choose, kernelCondition, until } from './steps.mjs';

const lab = useLab();

const SHOW = `import tabloom as tbm
from tabloom.datasets import get_titanic_df
df = get_titanic_df()
tbm.show(df)`;

// the plot creator of the notebook, from the kernel's side
const BUILDER = `import gc
from tabloom.views.figure_builder import FigureBuilder
(builder,) = [b for b in gc.get_objects() if isinstance(b, FigureBuilder)]`;

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const exactly = (text) => new RegExp(`^${escapeRegExp(text)}$`);

async function openPlotCreator(nb) {
  await nb.page.setViewportSize({ width: 1400, height: 1200 });
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('891 rows × 12 columns').waitFor();
  const search = ui.getByPlaceholder('Search transformations');
  await search.click();
  await search.fill('Plot creator');
  const item = nb.page.locator('.ts-dropdown:visible .option').filter({ hasText: 'Plot creator' }).first();
  await item.waitFor();
  await item.click();
  const creator = ui.locator('.tabloom-plot-creator');
  await creator.waitFor();
  await nb.eval(BUILDER);
  const shot = async (name) => {
    await creator.scrollIntoViewIfNeeded();
    await cell.screenshot(name);
  };
  return { creator, shot };
}

/** The row of the setting whose name label reads `name` (the last one when several do). */
function row(nb, creator, name) {
  return creator
    .locator('.widget-hbox')
    .filter({ has: nb.page.locator('.widget-html', { hasText: exactly(name) }) })
    .filter({ hasNot: nb.page.locator('.tabloom-plot-creator') })
    .last();
}

/** The control of the row's dropdown. */
const control = (r) => r.locator('.ts-control').first();

async function chooseFigureType(nb, creator, name) {
  const select = creator.locator('.tabloom-singleselect .ts-control').first();
  await choose(nb, select, name);
  await kernelCondition(nb, `builder.get_figure_type_name() == ${JSON.stringify(name)}`, `the figure type ${name}`);
}

/** Adds the property `name` through the property search and returns its row. */
async function addProperty(nb, creator, name) {
  const search = creator.getByPlaceholder('Search properties');
  await search.click();
  await search.fill(name);
  const option = nb.page
    .locator('.tabloom-select-dropdown:visible .option')
    .filter({ has: nb.page.locator('.tabloom-select-label', { hasText: exactly(name) }) })
    .first();
  await option.waitFor({ state: 'visible' });
  await option.click();
  await nb.page.keyboard.press('Escape');
  const added = row(nb, creator, name);
  await added.waitFor();
  return added;
}

/** Waits until the kernel's figure code holds every text of `pieces` and the page draws a figure. */
async function figureWith(nb, creator, pieces, without = []) {
  const condition = [
    ...pieces.map((p) => `${JSON.stringify(p)} in (builder._last_code or "")`),
    ...without.map((p) => `${JSON.stringify(p)} not in (builder._last_code or "")`),
  ].join(' and ');
  await kernelCondition(nb, condition, `the figure code with ${pieces.join(', ')}`);
  await creator.locator('.js-plotly-plot .main-svg').first().waitFor();
}

/** A picture of the figure that is drawn once the figure differs from `before`. */
async function changedPlot(creator, before, what) {
  const plot = creator.locator('.js-plotly-plot').first();
  let now = null;
  await until(what, async () => {
    if (!(await plot.count())) {
      return false;
    }
    now = await plot.screenshot();
    return before === null || !now.equals(before);
  });
  return now;
}

lab.test('a bar chart with a colour column, grouped bars and a reversed continuous theme', async (nb) => {
  const { creator, shot } = await openPlotCreator(nb);
  await chooseFigureType(nb, creator, 'Bar');
  await choose(nb, control(row(nb, creator, 'xAxis')), 'Sex');
  await choose(nb, control(row(nb, creator, 'yAxis')), 'Fare');
  await nb.page.keyboard.press('Escape');
  await figureWith(nb, creator, ["px.bar(df, x='Sex', y='Fare')"]);
  let picture = await changedPlot(creator, null, 'the bar chart');

  const color = await addProperty(nb, creator, 'Color');
  await choose(nb, control(color), 'Age');
  await figureWith(nb, creator, ["color='Age'"]);
  picture = await changedPlot(creator, picture, 'the bars coloured by age');

  const barmode = await addProperty(nb, creator, 'Bar: display mode');
  await choose(nb, control(barmode), 'group');
  await figureWith(nb, creator, ["barmode='group'"]);

  const theme = await addProperty(nb, creator, 'Color: *continuous* theme');
  await choose(nb, control(theme), 'viridis');
  await figureWith(nb, creator, ["color_continuous_scale='viridis'"]);
  picture = await changedPlot(creator, picture, 'the viridis bars');
  await theme.getByText('Reverse scale').click();
  await figureWith(nb, creator, ["color_continuous_scale='viridis_r'"]);
  picture = await changedPlot(creator, picture, 'the reversed theme');
  assert.equal(
    await nb.eval('print(builder._last_code.splitlines()[2])'),
    "fig = px.bar(df, x='Sex', y='Fare', color='Age', barmode='group', color_continuous_scale='viridis_r')",
  );
  await shot('plot-creator-keywords-bar');
});

lab.test('a line chart of two columns keeps the first as a density heatmap; a histogram refuses nan bins', async (nb) => {
  const { creator, shot } = await openPlotCreator(nb);
  await chooseFigureType(nb, creator, 'Line');
  await choose(nb, control(row(nb, creator, 'xAxis')), 'PassengerId');
  const y = control(row(nb, creator, 'yAxis'));
  await choose(nb, y, 'Age');
  await choose(nb, y, 'Fare');
  await nb.page.keyboard.press('Escape');
  await figureWith(nb, creator, [
    "px.line(df.sort_values(by=['PassengerId'], ascending=[True]), x='PassengerId', y=['Age', 'Fare'])",
  ]);
  let picture = await changedPlot(creator, null, 'the two lines');
  await shot('plot-creator-keywords-line');

  await chooseFigureType(nb, creator, 'Density heatmap');
  await figureWith(nb, creator, ["px.density_heatmap(df, x='PassengerId', y='Age')"]);
  picture = await changedPlot(creator, picture, 'the density heatmap');
  await until('the single y axis showing Age', async () =>
    (await control(row(nb, creator, 'yAxis')).innerText()).trim() === 'Age');
  assert.equal(await nb.eval('print(type(builder.required_configs[1]).__name__)'), 'YAxisWithSingleColumn');
  await shot('plot-creator-keywords-density-heatmap');

  // the same plot creator becomes a histogram of the ages; the y axis, which a histogram does
  // not need, is carried over as a column list and removed
  await chooseFigureType(nb, creator, 'Histogram');
  await choose(nb, control(row(nb, creator, 'xAxis')), 'Age');
  await figureWith(nb, creator, ["px.histogram(df, x='Age', y='Age')"]);
  assert.equal(await nb.eval('print(type(builder.user_configs[0]).__name__)'), 'YAxisWithMultipleColumns');
  await row(nb, creator, 'yAxis').getByRole('button').last().click();
  await figureWith(nb, creator, ["px.histogram(df, x='Age')"]);
  picture = await changedPlot(creator, picture, 'the histogram');

  const bins = await addProperty(nb, creator, 'Figure: number of bins');
  const field = bins.getByPlaceholder('Positive integer e.g. 10');
  await field.fill('20');
  await field.press('Enter');
  await figureWith(nb, creator, ["px.histogram(df, x='Age', nbins=20)"]);
  picture = await changedPlot(creator, picture, 'the histogram of 20 bins');
  await shot('plot-creator-keywords-histogram-20-bins');

  await field.fill('nan');
  await field.press('Enter');
  await figureWith(nb, creator, ["px.histogram(df, x='Age')"], ['nbins']);
  await changedPlot(creator, picture, 'the histogram without the refused bins');
  assert.equal(await field.inputValue(), 'nan');
  assert.equal(
    await nb.eval(`(bins,) = [c for c in builder.user_configs if c.kwarg == "nbins"]
print(bins.is_valid(), bins.textfield.value)`),
    'False nan',
  );
  await shot('plot-creator-keywords-histogram-nan');
});
