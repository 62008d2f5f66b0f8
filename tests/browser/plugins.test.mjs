// Plugins as a user meets them: a plugin class typed into a cell is offered in the search of
// `tbm.show(df)` and runs as a step; "Drop columns with missing values" removes columns; the
// sample data loader opens the sales data beside its own tab.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, openFromSearch } from './steps.mjs';

const lab = useLab();

const PLUGIN = `import tabloom as tbm
from tabloom.plugins import TransformationPlugin, DF_OLD, DF_NEW

class KeepFirstRow(TransformationPlugin):
    name = "Keep the first row"
    description = "A plugin typed into the notebook"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.head(1)"`;

const FRAME = `import numpy as np
import pandas as pd
df = pd.DataFrame({"name": ["ann", "bob", "cy"], "age": [31, np.nan, 45], "empty": [np.nan, np.nan, np.nan]})
tbm.show(df)`;

async function openInterface(nb) {
  await nb.page.setViewportSize({ width: 1400, height: 1000 });
  await nb.run(PLUGIN);
  const cell = await nb.run(FRAME);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('3 rows × 3 columns').waitFor();
  return { cell, ui };
}

lab.test('a plugin typed into a cell is offered in the search and its Execute adds a history entry', async (nb) => {
  const { ui } = await openInterface(nb);
  const search = ui.getByPlaceholder('Search transformations');
  await search.click();
  const items = nb.page.locator('.ts-dropdown:visible .option');
  await items.first().waitFor();
  const labels = await items.allInnerTexts();
  assert.ok(labels.some((t) => t.startsWith('Keep the first row')), labels.join(' | '));
  assert.ok(labels.some((t) => t.includes('A plugin typed into the notebook')), labels.join(' | '));
  await nb.screenshot('plugins-search');
  await nb.page.keyboard.press('Escape');

  const side = await openFromSearch(nb, ui, 'Keep the first row');
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('1 row × 3 columns').or(ui.getByText('1 rows × 3 columns')).first().waitFor();
  await ui.getByRole('button', { name: 'History' }).click();
  await ui.locator('.tabloom-steps li').first().waitFor();
  const steps = await ui.locator('.tabloom-steps li').allInnerTexts();
  assert.deepEqual(steps.map((s) => s.trim()), ['Keep the first row']);
  await nb.screenshot('plugins-history');
});

lab.test('"Drop columns with missing values" from the search removes the columns in the grid', async (nb) => {
  const { ui } = await openInterface(nb);
  const side = await openFromSearch(nb, ui, 'Drop columns with missing values');
  await side.getByText('Drop all columns that contain').waitFor();
  await side.getByTitle('only missing values').waitFor();
  await nb.screenshot('plugins-drop-columns-dialog');
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('3 rows × 2 columns').waitFor();
  const columns = await nb.eval(`import gc
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
print(list(keeper.get_current_df().columns))`);
  assert.equal(columns, "['name', 'age']");
  await nb.screenshot('plugins-drop-columns-done');
});

lab.test('the sample data loader opens the sales data set beside its own tab', async (nb) => {
  await nb.page.setViewportSize({ width: 1400, height: 1000 });
  const cell = await nb.run('from tabloom.loaders import SampleTables\nSampleTables()');
  await cell.widget('.tabloom-singleselect');
  const ui = cell.locator;
  await ui.getByText('Load a dummy data set for testing tabloom').waitFor();
  await nb.screenshot('plugins-loader');

  const control = ui.locator('.tabloom-singleselect .ts-control').first();
  await control.click();
  const option = nb.page.locator('.tabloom-select-dropdown:visible .option').filter({ hasText: 'Sales dataset' }).first();
  await option.waitFor({ state: 'visible' });
  await option.click();
  await until('the choice to reach the kernel', async () =>
    (await nb.eval('import gc\nfrom tabloom.loaders import SampleTables\n(l,) = [o for o in gc.get_objects() if isinstance(o, SampleTables)]\nprint(l.dataset.value)')) === 'pd.read_csv(tbm.sales_csv)'
  );
  const name = ui.getByPlaceholder('Dataframe name');
  await name.fill('sales');
  await name.press('Tab');
  await nb.screenshot('plugins-loader-filled');
  await ui.getByRole('button', { name: 'Execute' }).click();

  await cell.locator.locator('.tabloom-grid .lm-DataGrid').waitFor();
  await ui.getByText('180 rows × 3 columns').waitFor();
  const tabs = await ui.locator('.tabloom-tab').allInnerTexts();
  assert.equal(tabs.length, 2, tabs.join(' | '));
  assert.match(tabs[0], /Load dummy data/);
  assert.equal(await nb.eval('print(type(sales).__name__, sales.shape)'), 'DataFrame (180, 3)');
  await nb.screenshot('plugins-loader-executed');
});
