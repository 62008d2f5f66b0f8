// The keyword settings of the plot creator as a new user tries them on the sample data: a bar
// chart with a colour column, grouped bars and a reversed continuous theme; a line chart of two
// columns that keeps the first when it becomes a density heatmap; a histogram with 20 bins
// whose typed "nan" is refused. The figure follows each change.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { choose, until } from './steps.mjs';
import { addProperty, chooseFigureType, control, figureWith, openPlotCreator, row } from './plot_creator_steps.mjs';

const lab = useLab();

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

  const theme = await addProperty(nb, creator, 'Color: continuous theme');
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
