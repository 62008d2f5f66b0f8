// Exploration views in JupyterLab: lazy tabs of plotly charts draw the first tab at once and
// the others when their tabs are clicked; an asynchronous view shows its loader and then its
// chart while the notebook goes on running cells.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { kernelCondition, until } from './steps.mjs';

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

// Many rows of values over time reach the page as counted bins: drawn beside plotly's own
// histograms of every row, the chart has the same bins, the same counts in each and the same
// bin ranges in its hover labels (a clock change and rows on the bins' edges included).
lab.test('the counted histograms of values over time draw what plotly draws of every row', async (nb) => {
  const cell = await nb.run(`import numpy as np, pandas as pd, ipywidgets
import plotly.graph_objects as go
from tabloom.datascope import time_chart
from tabloom.helper.figure_widget import FigureWidget
rng = np.random.default_rng(1)
for n, freq in [(40_000, "min"), (9_000, "h")]:
    df = pd.DataFrame({"when": pd.date_range("2021-03-20", periods=n, freq=freq, tz="Europe/Oslo"),
                       "kind": rng.choice(["alpha", "beta", "gamma"], n)}).sample(frac=1.0, random_state=0)
    counted = time_chart.BivariateTimeChart(df, "when", "kind")
    assert all(trace.histfunc == "sum" for trace in counted.figure.data)
    kinds = [trace.name for trace in counted.figure.data]
    rows = FigureWidget(data=[go.Histogram(x=df["when"][df["kind"] == kind], name=kind) for kind in kinds],
                        layout=dict(barmode="stack"))
    display(ipywidgets.VBox([counted, rows]))`);
  const plots = cell.outputs.locator('.js-plotly-plot');
  await until('the four charts drawn', async () => (await plots.locator('.barlayer .point').count()) > 0 &&
    (await plots.evaluateAll((all) => all.length === 4 && all.every((gd) => gd.calcdata && gd.calcdata.length === 3))));
  const bins = await plots.evaluateAll((all) => all.map((gd) =>
    JSON.stringify(gd.calcdata.map((trace) => trace.filter((bin) => bin.s).map((bin) => [bin.p, bin.s, bin.ph0, bin.ph1])))));
  assert.ok(bins[0].length > 100 && bins[2].length > 100, 'bars drawn');
  assert.ok(bins[0] === bins[1], 'minutes: the same bars, counts and hover ranges');
  assert.ok(bins[2] === bins[3], 'hours: the same bars, counts and hover ranges');
  await cell.screenshot('exploration-counted-time-histograms');
});
