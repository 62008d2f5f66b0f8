// The plot creator as a new user meets it on the sample data: "Create plot" opens its tab; a
// scatter of two chosen columns draws; a hint and a theme come from "Add property"; "Show code"
// shows the code and "Copy code" copies it; a filter in the main window marks the plot creator
// outdated, and "Refresh UI" draws the figure of the filtered frame. Then the figure type
// changes: the axes that the scatter placed and nobody filled go, a hint of another type stays
// with the "not supported by" label.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { useLab } from './harness.mjs';
import { until, kernelCondition, choose, clickAndSeeCaption, numberCondition } from './steps.mjs';
import { addProperty, chooseFigureType, control, exactly, figureWith, openPlotCreator, row } from './plot_creator_steps.mjs';

const lab = useLab();

const SHOW = `import tabloom as tbm
from tabloom.datasets import get_titanic_df
df = get_titanic_df()
tbm.show(df)`;

// binds `builder` in the notebook: the plot creator that the interface opened
const BUILDER = `import gc
from tabloom.views.figure_builder import FigureBuilder
(builder,) = [b for b in gc.get_objects() if isinstance(b, FigureBuilder)]
print(builder.get_figure_type_name())`;

// the number of points the drawn scatter shows
const SCATTER_POINTS = 'len(builder.result_renderer.result_object.data[0].x)';
// the number of rows the drawn scatter matrix shows
const MATRIX_ROWS = 'len(builder.result_renderer.result_object.data[0].dimensions[0].values)';

const SCATTER = "fig = px.scatter(df, x='Age', y='Fare', template='plotly_dark')";

lab.test('Create plot: a scatter, a hint and a theme, its code, and a refresh after a filter', async (nb) => {
  await nb.page.setViewportSize({ width: 1400, height: 1200 });
  await nb.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: lab.server.url });
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('891 rows × 12 columns').waitFor();

  // "Create plot" opens the plot creator as a new tab, on a scatter that asks for its axes
  await ui.getByRole('button', { name: 'Create plot' }).click();
  await ui.locator('.tabloom-tab', { hasText: 'Plot creator' }).waitFor({ state: 'visible' });
  const creator = ui.locator('.tabloom-plot-creator:visible');
  await creator.getByText('Figure type').waitFor();
  await creator.getByText('Add property').waitFor();
  assert.equal(await nb.eval(BUILDER), 'Scatter');
  await creator.getByText('Please set the required properties').waitFor({ state: 'visible' });

  // x and y chosen: the scatter draws
  await choose(nb, control(row(nb, creator, 'xAxis')), 'Age');
  await choose(nb, control(row(nb, creator, 'yAxis')), 'Fare');
  await nb.page.keyboard.press('Escape');
  await figureWith(nb, creator, ["px.scatter(df, x='Age', y='Fare')"]);
  await kernelCondition(nb, `${SCATTER_POINTS} == 891`, 'the scatter of the whole frame');
  const figure = creator.locator('.js-plotly-plot');
  await figure.first().waitFor({ state: 'visible' });
  await cell.screenshot('plot-creator-scatter');

  // properties from the search: a hint, and the figure's theme
  await addProperty(nb, creator, 'Figure: add animation');
  await creator.getByText('is not yet supported').waitFor({ state: 'visible' });
  const theme = await addProperty(nb, creator, 'Figure: theme');
  await choose(nb, control(theme), 'plotly_dark');
  await nb.page.keyboard.press('Escape');
  await figureWith(nb, creator, [SCATTER]);
  assert.equal(
    await nb.eval('print([c.name for c in builder.user_configs])'),
    "['Figure: add animation', 'Figure: theme']",
  );
  await cell.screenshot('plot-creator-hint-and-theme');

  // "Show code" shows the code; "Copy code" copies it
  await creator.getByRole('button', { name: 'Show code' }).click();
  const code = creator.locator('.tabloom-output-wrap-text', { hasText: SCATTER });
  await code.waitFor({ state: 'visible' });
  await creator.getByRole('button', { name: 'Hide code' }).waitFor();
  await clickAndSeeCaption(creator.getByRole('button', { name: 'Copy code' }), 'Copied!');
  const copied = await nb.page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, `import plotly.express as px\n\n${SCATTER}\nfig`);
  await cell.screenshot('plot-creator-code');

  // a filter in the main window: the plot creator is outdated until "Refresh UI"
  await ui.locator('.tabloom-tab', { hasText: 'Data' }).first().click();
  const transformations = ui.getByPlaceholder('Search transformations');
  await transformations.click();
  await nb.page.locator('.ts-dropdown:visible .option', { hasText: 'Filter rows' }).first().click();
  const side = ui.locator('.tabloom-side-window');
  await side.locator('.tabloom-window-title', { hasText: 'Filter rows' }).waitFor();
  await numberCondition(nb, side, 'Age', '>', '30');
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText(/^\d+ rows × 12 columns/).filter({ hasNotText: '891 rows' }).first().waitFor();
  const filtered = await nb.eval('print(len(builder.frame_keeper.get_current_df()))');
  assert.ok(Number(filtered) < 891, filtered);

  await ui.locator('.tabloom-tab', { hasText: 'Plot creator' }).click();
  await creator.getByText('The DataFrame did change').waitFor({ state: 'visible' });
  assert.equal(await nb.eval(`print(${SCATTER_POINTS})`), '891');
  await cell.screenshot('plot-creator-outdated');
  await creator.getByRole('button', { name: 'Refresh UI' }).click();
  await kernelCondition(nb, `${SCATTER_POINTS} == ${filtered}`, 'the scatter of the filtered frame');
  await creator.getByText('The DataFrame did change').waitFor({ state: 'hidden' });
  await figure.first().waitFor({ state: 'visible' });
  await until('the code of the filtered frame', async () =>
    (await creator.locator('.tabloom-output-wrap-text').first().innerText()).includes(SCATTER));
  await cell.screenshot('plot-creator-refreshed');
});

lab.test('a figure type change drops the empty axes the scatter placed and keeps a hint', async (nb) => {
  const { creator, shot } = await openPlotCreator(nb);
  await chooseFigureType(nb, creator, 'Scatter matrix');
  await figureWith(nb, creator, ['px.scatter_matrix(df)']);
  await kernelCondition(nb, `${MATRIX_ROWS} == 891`, 'the scatter matrix of the whole frame');
  await kernelCondition(nb, 'builder.required_configs == [] and builder.user_configs == []', 'no axes left');
  await row(nb, creator, 'xAxis').waitFor({ state: 'detached' });
  await shot('plot-creator-scatter-matrix');

  await chooseFigureType(nb, creator, 'Treemap');
  await addProperty(nb, creator, 'Treemap: hint');
  await creator.getByText('row count for each cluster').waitFor({ state: 'visible' });
  await kernelCondition(nb, '[c.name for c in builder.user_configs] == ["Treemap: hint"]', 'the hint setting');
  await shot('plot-creator-hint');
  await chooseFigureType(nb, creator, 'Scatter matrix');
  await kernelCondition(nb, `${MATRIX_ROWS} == 891`, 'the scatter matrix again');
  await creator.getByText('not supported by Scatter matrix').waitFor({ state: 'visible' });
  await shot('plot-creator-hint-not-supported');
});

// Picks the property `name` from the open search: its text typed, its option clicked.
async function pick(nb, search, name) {
  await search.click();
  await search.fill(name);
  const option = nb.page
    .locator('.tabloom-select-dropdown:visible .option')
    .filter({ has: nb.page.locator('.tabloom-select-label', { hasText: exactly(name) }) })
    .first();
  await option.waitFor({ state: 'visible' });
  await option.click();
}

lab.test('properties picked while the kernel is busy each get their row; the search keeps what is typed meanwhile', async (nb) => {
  const { creator } = await openPlotCreator(nb);
  // two properties that can be added once, with others between them in the list: once the
  // first is added, the kernel's list moves the second up, while the page still shows it lower
  const [first, second] = JSON.parse(await nb.eval(`import json
labels = [o["label"] for o in builder.config_selector.config_type.options]
picked = sorted(["Figure: title", "Figure: width"], key=labels.index)
assert labels.index(picked[1]) - labels.index(picked[0]) > 1
print(json.dumps(picked))`));
  const search = creator.getByPlaceholder('Search properties');
  const picks = creator.locator('.tabloom-multiselect', { has: nb.page.getByPlaceholder('Search properties') }).locator('.item');
  const gateDir = mkdtempSync(path.join(tmpdir(), 'tabloom-gate-'));
  const gate = path.join(gateDir, 'go');
  // a cell that holds the kernel until the gate opens: the picks wait in the kernel's queue
  const busy = await nb.press(`import os, time
while not os.path.exists(${JSON.stringify(gate)}):
    time.sleep(0.05)`);
  await pick(nb, search, first);
  await pick(nb, search, second);
  // both picks are shown in the search, none taken by the kernel yet
  await until('both picks in the search', async () => (await picks.count()) === 2);
  writeFileSync(gate, '');
  await busy.waitForRun();
  await nb.waitForKernelIdle();
  await kernelCondition(nb, `[c.name for c in builder.user_configs] == ${JSON.stringify([first, second])}`, 'both properties added');
  await row(nb, creator, first).waitFor();
  await row(nb, creator, second).waitFor();
  await nb.page.keyboard.press('Escape');

  // what is typed into the search while the kernel adds a property stays there, with its options
  const busyAgain = await nb.press(`while os.path.exists(${JSON.stringify(gate)}):
    time.sleep(0.05)`);
  await pick(nb, search, 'xAxis: title');
  await search.click();
  await nb.page.keyboard.type('yAxis: ti');
  rmSync(gate);
  await busyAgain.waitForRun();
  await nb.waitForKernelIdle();
  await row(nb, creator, 'xAxis: title').waitFor();
  await until('the search emptied of the pick', async () => (await picks.count()) === 0);
  assert.equal(await search.inputValue(), 'yAxis: ti');
  const next = nb.page
    .locator('.tabloom-select-dropdown:visible .option')
    .filter({ has: nb.page.locator('.tabloom-select-label', { hasText: exactly('yAxis: title') }) });
  await next.first().waitFor({ state: 'visible' });
  await next.first().click();
  await row(nb, creator, 'yAxis: title').waitFor();
  await kernelCondition(nb, `[c.name for c in builder.user_configs] == ${JSON.stringify([first, second, 'xAxis: title', 'yAxis: title'])}`,
    "the axes' titles added");
  rmSync(gateDir, { recursive: true, force: true });
});
