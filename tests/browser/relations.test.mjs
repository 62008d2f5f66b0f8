// The pair view of two columns in JupyterLab, tried as a user would: the score sentence above
// the tabs, a tab built when first clicked, the column pair picker replacing its view, the
// column summary's "Bivariate plots" tab, and a drill-down row opening its subset.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { choose, kernelCondition } from './steps.mjs';

const lab = useLab();

// Views that other parts of the module provide stand in with plain widgets where this build
// lacks them (`standing_in` names them), so that the pair view itself is what is tried.
const SETUP = `import numpy as np, pandas as pd, ipywidgets
import tabloom as tbm
import tabloom.datascope.__modules__ as views
rng = np.random.default_rng(0)
n = 200
df = pd.DataFrame({
    "Age": rng.normal(35, 12, n).round(1),
    "Sex": rng.choice(["male", "female"], n),
    "Town": rng.choice([f"town {i}" for i in range(40)], n),
    "Class": rng.choice(["first", "second", "third"], n),
})
loads = []
def counted(name, fn):
    def run(*args, **kwargs):
        loads.append(name)
        return fn(*args, **kwargs)
    return run
def stand_in(name):
    return lambda *args, **kwargs: ipywidgets.HTML(f"<p>{name} of {args[1:3]}</p>")
standing_in = [name for name in ("_model_score_html_statement", "stacked_histogram", "numeric_to_cat2_ppplot",
               "boxplot", "_column_summary", "columns_do_not_exist", "grid_widget", "change_df_column_order",
               "preview", "generic_summary") if not hasattr(views, name)]
for name in standing_in:
    setattr(views, name, stand_in(name))
if "columns_do_not_exist" in standing_in:
    views.columns_do_not_exist = lambda df, columns: not set(columns) <= set(df.columns)
for name in ("stacked_histogram", "boxplot"):
    setattr(views, name, counted(name, getattr(views, name)))
print(standing_in)`;

lab.test('tbm.plot shows the score and the tabs; "B predicts A" is built when clicked', async (nb) => {
  await nb.run(SETUP);
  const cell = await nb.run('tbm.plot(df, "Age", "Sex")');
  const view = await cell.widget('.widget-tab');
  await view.getByRole('tab', { name: 'A predicts B' }).waitFor({ state: 'visible' });
  for (const name of ['B predicts A', 'Age', 'Sex']) {
    await view.getByRole('tab', { name, exact: true }).waitFor({ state: 'visible' });
  }
  // the score sentence (or its stand-in) sits above the relation's own tabs
  await cell.outputs.getByText(/predict|score/i).first().waitFor({ state: 'visible' });
  await view.getByRole('tab', { name: 'Stacked Histogram' }).waitFor({ state: 'visible' });
  assert.equal(await nb.eval('print(loads)'), "['stacked_histogram']");
  await cell.screenshot('relations-plot');

  await view.getByRole('tab', { name: 'B predicts A' }).click();
  await kernelCondition(nb, 'loads == ["stacked_histogram", "boxplot"]', 'the box plot built on the click');
  await view.getByRole('tab', { name: 'Box Plot' }).waitFor({ state: 'visible' });
  await cell.screenshot('relations-b-predicts-a');
});

lab.test('tbm.bivariate_plot: choosing another column replaces the pair view', async (nb) => {
  await nb.run(SETUP);
  const cell = await nb.run(`picked = tbm.bivariate_plot(df)
outlet = picked.children[-1]
first_view = outlet.children[0]
picked`);
  const view = await cell.widget('.tabloom-singleselect');
  await cell.outputs.getByRole('tab', { name: 'A predicts B' }).waitFor({ state: 'visible' });
  await cell.outputs.getByRole('tab', { name: 'Sex', exact: true }).waitFor({ state: 'visible' });
  assert.ok(view);
  const pickers = cell.outputs.locator('.tabloom-singleselect .ts-control');
  await choose(nb, pickers.nth(1), 'Class');
  await kernelCondition(nb, 'len(outlet.children) == 1 and outlet.children[0] is not first_view',
    'a new pair view in the outlet');
  await cell.outputs.getByRole('tab', { name: 'Class', exact: true }).waitFor({ state: 'visible' });
  assert.equal(await cell.outputs.getByRole('tab', { name: 'Sex', exact: true }).count(), 0);
  await cell.screenshot('relations-picker');
});

lab.test('a column summary in tbm.show has a working "Bivariate plots" tab', async (nb, t) => {
  await nb.run(SETUP);
  if ((await nb.eval('print(hasattr(views, "generic_column_summary_tabbed"))')) !== 'True') {
    t.skip('the column summary is not built on this branch');
    return;
  }
  await nb.page.setViewportSize({ width: 1400, height: 1100 });
  const cell = await nb.run('tbm.show(df)');
  const grid = await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('200 rows × 4 columns').waitFor();
  // a click on the name "Age" (first column, name line on top) opens its summary tab
  await grid.scrollIntoViewIfNeeded();
  const box = await grid.boundingBox();
  await nb.page.mouse.click(box.x + 100, box.y + 11);
  await ui.locator('.tabloom-tab', { hasText: 'Age' }).waitFor({ state: 'visible' });
  const shown = ui.locator('.tabloom-min-height-for-tab-viewables:visible').last();
  const strip = shown.locator('.widget-tab').first();
  await strip.getByRole('tab', { name: 'Bivariate plots' }).click();
  await shown.getByText("tbm.bivariate_plot(df, 'Age')").waitFor({ state: 'visible' });
  await shown.getByText("tbm.plot(df, 'Age', 'Sex')").waitFor({ state: 'visible' });
  await shown.getByRole('tab', { name: 'A predicts B' }).waitFor({ state: 'visible' });
  await choose(nb, shown.locator('.tabloom-singleselect .ts-control').nth(1), 'Class');
  await shown.getByText("tbm.plot(df, 'Age', 'Class')").waitFor({ state: 'visible' });
  await ui.scrollIntoViewIfNeeded();
  await cell.screenshot('relations-summary-bivariate');
});

lab.test('in a drill-down, clicking a row shows the selected subset and its tabs', async (nb, t) => {
  await nb.run(SETUP);
  if ((await nb.eval('print("grid_widget" in standing_in)')) === 'True') {
    t.skip('the grid is not built on this branch');
    return;
  }
  const cell = await nb.run('views.cat_to_cat_uniques_table(df, "Class", "Town")');
  const grid = (await cell.widget('.tabloom-mosaicry-grid')).locator('.lm-DataGrid');
  await grid.waitFor({ state: 'visible' });
  await cell.outputs.getByText('Click on a row in the interactive table').waitFor({ state: 'visible' });
  // the rows are first, second, third below two header lines: a click on the second row
  const box = await grid.boundingBox();
  await nb.page.mouse.click(box.x + 120, box.y + 44 + 24 + 12);
  await cell.outputs.getByText('Selected subset:').waitFor({ state: 'visible' });
  await cell.outputs.getByText("df[df['Class'].isin(['second'])]").waitFor({ state: 'visible' });
  await cell.outputs.getByRole('tab', { name: 'Subset Town' }).waitFor({ state: 'visible' });
  await cell.outputs.getByRole('tab', { name: 'Raw data view' }).waitFor({ state: 'visible' });
  await cell.screenshot('relations-drilldown');
});
