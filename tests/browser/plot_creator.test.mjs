// The plot creator as a new user meets it on the sample data: "Create plot" opens its tab;
// a figure type that needs no column draws its plotly figure; "Show code" shows the code and
// "Copy code" copies it; a hint comes from "Add property"; a filter in the main window marks
// the plot creator outdated, and "Refresh UI" draws the figure of the filtered frame.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, kernelCondition, choose, numberCondition } from './steps.mjs';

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

// the number of rows the drawn scatter matrix shows
const DRAWN_ROWS = 'len(builder.result_renderer.result_object.data[0].dimensions[0].values)';

lab.test('Create plot: a figure, its code, a hint, and a refresh after a filter', async (nb) => {
  await nb.page.setViewportSize({ width: 1400, height: 1200 });
  await nb.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: lab.server.url });
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('891 rows × 12 columns').waitFor();

  // "Create plot" opens the plot creator as a new tab
  await ui.getByRole('button', { name: 'Create plot' }).click();
  await ui.locator('.tabloom-tab', { hasText: 'Plot creator' }).waitFor({ state: 'visible' });
  const creator = ui.locator('.tabloom-plot-creator:visible');
  await creator.getByText('Figure type').waitFor();
  await creator.getByText('Add property').waitFor();
  assert.equal(await nb.eval(BUILDER), 'Scatter');

  // a scatter matrix needs no column: its figure draws
  const typeChooser = creator.locator('.tabloom-singleselect .ts-control').first();
  await choose(nb, typeChooser, 'Scatter matrix');
  await kernelCondition(nb, 'builder.get_figure_type_name() == "Scatter matrix"', 'the figure type');
  const figure = creator.locator('.js-plotly-plot');
  await figure.first().waitFor({ state: 'visible' });
  await kernelCondition(nb, `${DRAWN_ROWS} == 891`, 'the figure of the whole frame');
  await ui.scrollIntoViewIfNeeded();
  await cell.screenshot('plot-creator-scatter-matrix');

  // "Show code" shows the code; "Copy code" copies it
  await creator.getByRole('button', { name: 'Show code' }).click();
  const code = creator.locator('.tabloom-output-wrap-text', { hasText: 'px.scatter_matrix(df)' });
  await code.waitFor({ state: 'visible' });
  await creator.getByRole('button', { name: 'Hide code' }).waitFor();
  await creator.getByRole('button', { name: 'Copy code' }).click();
  await creator.getByRole('button', { name: 'Copied!' }).waitFor();
  const copied = await nb.page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, 'import plotly.express as px\n\nfig = px.scatter_matrix(df)\nfig');
  await cell.screenshot('plot-creator-code');

  // a property from the search: the treemap's hint
  await choose(nb, typeChooser, 'Treemap');
  await kernelCondition(nb, 'builder.get_figure_type_name() == "Treemap"', 'the treemap type');
  const search = creator.getByPlaceholder('Search properties');
  await search.click();
  const option = nb.page.locator('.ts-dropdown:visible .option', { hasText: 'Treemap: hint' });
  await option.first().waitFor({ state: 'visible' });
  await option.first().click();
  await creator.getByText('row count for each cluster').waitFor({ state: 'visible' });
  await kernelCondition(nb, '[c.name for c in builder.user_configs] == ["Treemap: hint"]', 'the hint setting');
  await cell.screenshot('plot-creator-hint');
  await choose(nb, typeChooser, 'Scatter matrix');
  await kernelCondition(nb, `builder.get_figure_type_name() == "Scatter matrix" and ${DRAWN_ROWS} == 891`,
    'the scatter matrix again');
  await creator.getByText('not supported by Scatter matrix').waitFor({ state: 'visible' });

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
  assert.equal(await nb.eval(`print(${DRAWN_ROWS})`), '891');
  await cell.screenshot('plot-creator-outdated');
  await creator.getByRole('button', { name: 'Refresh UI' }).click();
  await kernelCondition(nb, `${DRAWN_ROWS} == ${filtered}`, 'the figure of the filtered frame');
  await creator.getByText('The DataFrame did change').waitFor({ state: 'hidden' });
  await figure.first().waitFor({ state: 'visible' });
  await until('the code of the filtered frame', async () =>
    (await creator.locator('.tabloom-output-wrap-text').first().innerText()).includes('px.scatter_matrix(df)'));
  await cell.screenshot('plot-creator-refreshed');
});
