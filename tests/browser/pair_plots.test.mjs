// The pair plots in JupyterLab, as a new user tries them on the sample data: the count heatmap
// of two numeric columns re-bins its tiles when either slider moves while the other axis'
// bars stay; the class-share plot re-bins with its "Bins" slider; box plot, scatter and
// stacked histogram draw.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { kernelCondition, until } from './steps.mjs';

const lab = useLab();

const SAMPLE = `import tabloom.datascope.__modules__ as views
from tabloom.datascope.__modules__ import hexbin, numeric_to_cat2_ppplot, boxplot, scatter, stacked_histogram
from tabloom.datasets import get_titanic_df
df = get_titanic_df()`;

/** Drags the handle of a noUi slider to the given share (0 to 1) of its track. */
async function dragSlider(nb, slider, share, vertical = false) {
  const handle = slider.locator('.noUi-handle').first();
  const track = slider.locator('.noUi-target').first();
  await handle.scrollIntoViewIfNeeded();
  const hb = await handle.boundingBox();
  const tb = await track.boundingBox();
  await nb.page.mouse.move(hb.x + hb.width / 2, hb.y + hb.height / 2);
  await nb.page.mouse.down();
  const x = vertical ? hb.x + hb.width / 2 : tb.x + tb.width * share;
  const y = vertical ? tb.y + tb.height * (1 - share) : hb.y + hb.height / 2;
  await nb.page.mouse.move(x, y, { steps: 8 });
  await nb.page.mouse.up();
}

/** The number of bars the page draws in one subplot of the figure. */
function bars(plot, subplot) {
  return plot.locator(`.subplot.${subplot} .barlayer .point`);
}

lab.test('hexbin: both sliders re-bin the tiles, the other axis keeps its bars', async (nb) => {
  await nb.run(SAMPLE);
  const cell = await nb.run(`h = hexbin(df, "Age", "Fare")
output = h.children[0]
(y_slider, fig), x_slider = output.children[0].children, output.children[1]
h`);
  const view = await cell.widget('.tabloom-embeddable');
  const plot = view.locator('.js-plotly-plot');
  await plot.locator('.heatmaplayer image').first().waitFor({ state: 'attached' });
  await until('the bars of both axes', async () =>
    (await bars(plot, 'x2y2').count()) === 20 && (await bars(plot, 'x3y3').count()) === 20);
  await cell.screenshot('pair-plots-hexbin-start');

  // the x slider below the figure, dragged to about a third of its track
  const sliders = view.locator('.widget-slider');
  await dragSlider(nb, sliders.filter({ has: nb.page.locator('.noUi-horizontal') }).first(), 0.3);
  await kernelCondition(nb, 'x_slider.value != 20 and len(fig.data[0].x) == len(fig.data[1].x) == x_slider.value',
    'the x bins re-binned');
  const nx = Number(await nb.eval('print(x_slider.value)'));
  assert.equal(await nb.eval('print(len(fig.data[0].y), len(fig.data[2].y), y_slider.value)'), '20 20 20');
  await until('the upper bars re-drawn', async () => (await bars(plot, 'x2y2').count()) === nx);
  assert.equal(await bars(plot, 'x3y3').count(), 20);
  await cell.screenshot('pair-plots-hexbin-x-moved');

  // the y slider left of the figure, dragged down to about a fifth
  await dragSlider(nb, sliders.filter({ has: nb.page.locator('.noUi-vertical') }).first(), 0.2, true);
  await kernelCondition(nb, 'y_slider.value != 20 and len(fig.data[0].y) == len(fig.data[2].y) == y_slider.value',
    'the y bins re-binned');
  const ny = Number(await nb.eval('print(y_slider.value)'));
  assert.equal(await nb.eval('print(len(fig.data[0].x) == len(fig.data[1].x) == x_slider.value)'), 'True');
  await until('the right bars re-drawn', async () => (await bars(plot, 'x3y3').count()) === ny);
  assert.equal(await bars(plot, 'x2y2').count(), nx);
  await cell.screenshot('pair-plots-hexbin-y-moved');
  // every message to the figure was valid (no serialisation warning in the cell)
  assert.equal(await cell.errorText(), '');
});

lab.test('the numeric-to-category heatmap re-bins with its slider, its category bars stay', async (nb) => {
  await nb.run(SAMPLE);
  const cell = await nb.run(`m = views.numeric_to_cat10_ppplot(df, "Age", "Embarked")
fig, bins = m.children[0].children
m`);
  const view = await cell.widget('.tabloom-embeddable');
  const plot = view.locator('.js-plotly-plot');
  await plot.locator('.heatmaplayer image').first().waitFor({ state: 'attached' });
  await until('the bars above and beside', async () =>
    (await bars(plot, 'xy2').count()) === 20 && (await bars(plot, 'x3y3').count()) === 3);
  await cell.screenshot('pair-plots-cat10-heatmap-start');
  await dragSlider(nb, view.locator('.widget-slider').first(), 0.05);
  await kernelCondition(nb, 'bins.value < 10 and len(fig.data[0].x) == len(fig.data[1].x) == bins.value',
    'the heatmap re-binned');
  const n = Number(await nb.eval('print(bins.value)'));
  await until('the upper bars re-drawn', async () => (await bars(plot, 'xy2').count()) === n);
  assert.equal(await bars(plot, 'x3y3').count(), 3);
  assert.equal(await cell.errorText(), '');
  await cell.screenshot('pair-plots-cat10-heatmap-moved');
});

lab.test('class shares of a numeric and a two-class column re-bin with the Bins slider', async (nb) => {
  await nb.run(SAMPLE);
  const cell = await nb.run(`p = numeric_to_cat2_ppplot(df, "Age", "Sex")
fig, bins = p.children[0].children
p`);
  const view = await cell.widget('.tabloom-embeddable');
  const plot = view.locator('.js-plotly-plot');
  await plot.locator('.barlayer .point').first().waitFor({ state: 'attached' });
  await view.getByText('Sex (share in %)').first().waitFor({ state: 'visible' });
  const before = await bars(plot, 'xy2').count();
  assert.equal(await nb.eval('print(bins.value, bins.description)'), '10 Bins');
  await cell.screenshot('pair-plots-class-shares-start');

  await dragSlider(nb, view.locator('.widget-slider').first(), 0.9);
  await kernelCondition(nb, 'bins.value > 50 and all(t.xbins.size == views._get_bin_settings(df["Age"].dropna(), '
    + 'bins.value)["size"] for t in fig.data[:-1])', 'the new bins of every histogram');
  await until('the count histogram re-binned', async () => (await bars(plot, 'xy2').count()) > before);
  await cell.screenshot('pair-plots-class-shares-moved');
});

lab.test('box plot, scatter and stacked histogram draw', async (nb) => {
  await nb.run(SAMPLE);
  const box = await nb.run('boxplot(df, "Embarked", "Age")');
  const boxView = await box.widget('.tabloom-embeddable');
  await boxView.locator('.boxlayer .trace').nth(3).waitFor({ state: 'attached' });
  await boxView.locator('.js-plotly-plot').getByText('(total)').first().waitFor({ state: 'attached' });
  await box.screenshot('pair-plots-boxplot');

  const points = await nb.run('scatter(df, "Age", "Fare")');
  const scatterView = await points.widget('.tabloom-rows-sampler');
  await until('the points', async () => (await scatterView.locator('.scatterlayer .point').count()) > 700);
  await points.screenshot('pair-plots-scatter');

  const stacked = await nb.run('stacked_histogram(df, "Age", "Sex")');
  const stackedView = await stacked.widget('.tabloom-embeddable');
  await stackedView.locator('.barlayer .trace').nth(1).waitFor({ state: 'attached' });
  await stackedView.getByText('Sex female').first().waitFor({ state: 'visible' });
  await stacked.screenshot('pair-plots-stacked-histogram');
});
