// Exploration views in JupyterLab: lazy tabs of plotly charts draw the first tab at once and
// the others when their tabs are clicked; an asynchronous view shows its loader and then its
// chart while the notebook goes on running cells.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { kernelCondition } from './steps.mjs';

const lab = useLab();

const FRAME = `import numpy as np, pandas as pd
import tabloom.datascope.__modules__ as views
from tabloom.datascope import plots, time_chart
rng = np.random.default_rng(0)
n = 300
df = pd.DataFrame({
    "when": pd.date_range("2024-01-01", periods=n, freq="h"),
    "kind": rng.choice(["alpha", "beta", "gamma", "delta"], n),
    "flag": rng.choice(["yes", "no"], n),
    "paid": rng.choice(["card", "cash"], n),
    "value": rng.normal(10, 3, n).round(2),
})`;


lab.test('lazy tabs draw each chart when its tab is first clicked', async (nb) => {
  await nb.run(FRAME);
  const cell = await nb.run(`loads = []
def chart(name, make):
    def build():
        loads.append(name)
        return make()
    return views.new_lazy_widget_decorator(build)
views.lazy_tabs([
    {"title": "Stacked bars", "content": chart("bars", lambda: plots.stacked_bar_chart_sorted_by_x(df, "kind", "flag"))},
    {"title": "Mosaic", "content": chart("mosaic", lambda: plots.mosaic_plot(df, "flag", "paid"))},
    {"title": "Over time", "content": chart("time", lambda: time_chart.BivariateTimeChart(df, "when", "value"))},
])`);
  const tabs = await cell.widget('.widget-tab');
  // the first tab's figure is drawn by plotly in the page
  await tabs.locator('.js-plotly-plot .main-svg').first().waitFor({ state: 'visible' });
  await tabs.getByText('alpha', { exact: true }).first().waitFor({ state: 'visible' });
  assert.equal(await nb.eval('print(loads)'), "['bars']");
  await cell.screenshot('exploration-lazy-tabs-first');

  await tabs.getByRole('tab', { name: 'Mosaic' }).click();
  await kernelCondition(nb, 'loads == ["bars", "mosaic"]', 'the mosaic loaded');
  await tabs.locator('.js-plotly-plot:visible .main-svg').first().waitFor({ state: 'visible' });
  await tabs.locator('.js-plotly-plot:visible').getByText('card', { exact: true }).first().waitFor({ state: 'visible' });
  await cell.screenshot('exploration-lazy-tabs-mosaic');

  await tabs.getByRole('tab', { name: 'Over time' }).click();
  await kernelCondition(nb, 'loads == ["bars", "mosaic", "time"]', 'the time chart loaded');
  await tabs.locator('.js-plotly-plot:visible .scatterlayer .trace').first().waitFor({ state: 'visible' });
  await cell.screenshot('exploration-lazy-tabs-time');

  // back and forth loads nothing again
  await tabs.getByRole('tab', { name: 'Stacked bars' }).click();
  await tabs.getByRole('tab', { name: 'Mosaic' }).click();
  assert.equal(await nb.eval('print(loads)'), "['bars', 'mosaic', 'time']");
});

lab.test('an asynchronous view shows its loader, then its chart, while the next cell runs', async (nb) => {
  await nb.run(FRAME);
  const cell = await nb.run(`import threading
from tabloom.datascope.base import embeddable_plain_async
go_on, drawn = threading.Event(), threading.Event()
@embeddable_plain_async
def slow_chart(df):
    go_on.wait(120)
    figure = plots.cat10_to_cat2_ppplot(df, "kind", "flag")
    drawn.set()
    return figure
slow_chart(df)`);
  const loader = await cell.widget('.tabloom-loading');
  assert.match(await loader.innerText(), /Loading/);
  await cell.screenshot('exploration-async-loading');
  // the kernel is free: the next cell runs while the view waits
  assert.equal(await nb.eval('print(drawn.is_set())'), 'False');
  assert.equal(await nb.eval('go_on.set()\nprint("next cell ran")'), 'next cell ran');
  await cell.outputs.locator('.js-plotly-plot .main-svg').first().waitFor({ state: 'visible' });
  await cell.outputs.getByText('(share in %)').first().waitFor({ state: 'visible' });
  assert.equal(await cell.outputs.locator('.tabloom-loading').count(), 0);
  await cell.screenshot('exploration-async-chart');
});
