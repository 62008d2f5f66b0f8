// The interactive histogram in JupyterLab, as a new user tries it: type a minimum, move the
// bin-width slider, drag across the figure to zoom, undo and reset the zoom, copy the code; a
// large column shows a static image that is redrawn after a typed limit.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { clickAndSeeCaption, kernelCondition } from './steps.mjs';

const lab = useLab();

const SAMPLE = `import numpy as np, pandas as pd
from tabloom.datascope.bin_explorer import BinExplorer
rng = np.random.default_rng(0)
n = 891
df = pd.DataFrame({
    "Age": rng.normal(30, 14, n).clip(0.5, 80).round(1),
    "Fare": rng.exponential(32, n).round(2),
    "Pclass": rng.choice([1, 2, 3], n),
})
df.loc[rng.choice(n, 120, replace=False), "Age"] = np.nan
df.loc[[0, 1], "Age"] = [0.5, 80.0]`;


function floatInput(view, label) {
  return view.locator('.widget-text', { hasText: label }).first().locator('input');
}

async function typeInto(input, text) {
  await input.click();
  await input.fill(text);
  await input.press('Enter');
}

lab.test('a numeric column: limits, bin width, zoom, undo, reset and copy', async (nb) => {
  await nb.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: lab.server.url });
  await nb.run(SAMPLE);
  const cell = await nb.run('v = BinExplorer(df, "Age")\nv');
  const view = await cell.widget('.tabloom-embeddable');
  await view.getByText('Histogram', { exact: true }).waitFor();
  const plot = view.locator('.js-plotly-plot');
  await plot.locator('.main-svg').first().waitFor({ state: 'visible' });
  await plot.locator('.barlayer .point').first().waitFor({ state: 'attached' });
  const undo = view.getByRole('button', { name: 'Undo zoom' });
  assert.equal(await undo.isDisabled(), true);
  await cell.screenshot('bin-explorer-start');

  // a typed minimum
  await typeInto(floatInput(view, 'Min:'), '20');
  await kernelCondition(nb, 'v._state["limit_min"] == 20 and v.fig_widget.layout.xaxis.range == (20, 80)', 'the minimum');
  await undo.waitFor({ state: 'visible' });
  await view.locator('button:not([disabled])', { hasText: 'Undo zoom' }).waitFor();
  const width = await nb.eval('print(v._state["bin_width_value"])');
  assert.equal(Number(await floatInput(view, 'Bin width:').inputValue()), Number(width));
  await cell.screenshot('bin-explorer-min-20');

  // the bin-width slider, dragged to its right end
  const handle = view.locator('.widget-slider .noUi-handle').first();
  const track = view.locator('.widget-slider .noUi-target').first();
  const hb = await handle.boundingBox();
  const tb = await track.boundingBox();
  await nb.page.mouse.move(hb.x + hb.width / 2, hb.y + hb.height / 2);
  await nb.page.mouse.down();
  await nb.page.mouse.move(tb.x + tb.width + 40, hb.y + hb.height / 2, { steps: 8 });
  await nb.page.mouse.up();
  await kernelCondition(nb, 'v._state["bin_width_value"] == v._state["bin_width_max"]', 'the slid bin width');
  const slid = await nb.eval('print(v._state["bin_width_value"])');
  for (let i = 0; i < 40 && Number(await floatInput(view, 'Bin width:').inputValue()) !== Number(slid); i++) {
    await nb.waitForKernelIdle();
  }
  assert.equal(Number(await floatInput(view, 'Bin width:').inputValue()), Number(slid));
  await cell.screenshot('bin-explorer-slider');

  // a drag across the figure zooms the x axis
  const area = await plot.locator('.nsewdrag').first().boundingBox();
  const y = area.y + area.height / 2;
  await nb.page.mouse.move(area.x + area.width * 0.3, y);
  await nb.page.mouse.down();
  await nb.page.mouse.move(area.x + area.width * 0.6, y, { steps: 10 });
  await nb.page.mouse.up();
  await kernelCondition(nb, 'len(v._state["zoom_history"]) == 3', 'the zoom');
  const zoomed = await nb.eval('print(v._state["limit_min"], v._state["limit_max"])');
  const [low, high] = zoomed.split(' ').map(Number);
  assert.ok(low > 20 && high < 80 && low < high, zoomed);
  await kernelCondition(nb, `float(v.min_value_input.value) == ${low}`, 'the minimum input following the zoom');
  await cell.screenshot('bin-explorer-zoomed');

  await undo.click();
  await kernelCondition(nb, 'v._state["limit_min"] == 20 and len(v._state["zoom_history"]) == 2', 'the undone zoom');
  await kernelCondition(nb, 'v.fig_widget.layout.xaxis.range == (20, 80)', 'the figure after undo');
  await view.getByRole('button', { name: 'Reset zoom' }).click();
  await kernelCondition(nb, 'v._state["zoom_history"] == [[0.5, 80.0]] and v._state["limit_min"] == 0.5', 'the reset');
  await view.locator('button[disabled]', { hasText: 'Undo zoom' }).waitFor();
  for (let i = 0; i < 40 && Number(await floatInput(view, 'Min:').inputValue()) !== 0.5; i++) {
    await nb.waitForKernelIdle();
  }
  assert.equal(Number(await floatInput(view, 'Min:').inputValue()), 0.5);
  await cell.screenshot('bin-explorer-reset');

  await clickAndSeeCaption(view.locator('.tabloom-clipboard-trigger'), 'Copied!');
  const copied = await nb.page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, await nb.eval('print(v._state["code_export"], end="")'));
  assert.match(copied, /go\.Histogram\(x=df\["Age"\], xbins=\{"start": 0\.5, "end": 80\.0/);
  await cell.screenshot('bin-explorer-copied');
});

lab.test('a column of 200,000 values shows an image, redrawn after a typed limit', async (nb) => {
  await nb.run(SAMPLE);
  await nb.run('big = pd.DataFrame({"Fare": rng.exponential(32, 200_000).round(2)})');
  const cell = await nb.run('w = BinExplorer(big, "Fare")\nw');
  const view = await cell.widget('.tabloom-embeddable');
  const image = view.locator('.jp-OutputArea-output img, .jp-OutputArea-output svg').first();
  await image.waitFor({ state: 'visible' });
  assert.equal(await nb.eval('print(w._state["plotting_backend"])'), 'seaborn');
  const before = await nb.eval('print(hash(w.fig_widget.outputs[0]["data"]["image/svg+xml"]))');
  await cell.screenshot('bin-explorer-image');
  // the first image may still be on its way in the kernel, which leaves a limit typed meanwhile aside
  await kernelCondition(nb, 'not w._state["rendering"] and w.loader_outlet.children == ()', 'the first image done');

  await typeInto(floatInput(view, 'Max:'), '100');
  await kernelCondition(nb, `w._state["limit_max"] == 100 and w.loader_outlet.children == () and hash(w.fig_widget.outputs[0]["data"]["image/svg+xml"]) != ${before}`, 'the new image');
  await image.waitFor({ state: 'visible' });
  await view.getByText('Loading ...').waitFor({ state: 'detached' });
  await cell.screenshot('bin-explorer-image-max-100');
});
