// Group by and aggregate as a user builds it: from the search, by clicks in the side window,
// executed as a new table, undone, and executed as new columns.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, chooseAndClose } from './steps.mjs';

const lab = useLab();

const SHOW = `import pandas as pd
import tabloom as tbm
df = pd.DataFrame({"city": ["Oslo", "Rome", "Oslo", "Lima", "Rome"], "price": [10, 20, 30, 40, 50], "size": [1, 2, 3, 4, 5]})
tbm.show(df)`;

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Code printing `expression` of the frame that the interface's frame keeper holds now (`current`). */
const OF_CURRENT_DF = (expression) => `import gc
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
current = keeper.get_current_df()
print(${expression})`;
const CURRENT_COLUMNS = OF_CURRENT_DF('list(current.columns), len(current)');

/** The text of the cell right below the interface (where the live code export writes). */
const codeBelow = (nb) => nb.cells.nth(1).locator('.cm-content').innerText();

lab.test('group by and aggregate by clicks: new table, undo, new columns', async (nb) => {
  await nb.page.setViewportSize({ width: 1400, height: 1100 });
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('5 rows × 3 columns').waitFor();

  // the search offers both group-bys; the default one is picked here
  const search = ui.getByPlaceholder('Search transformations');
  await search.click();
  await nb.page.keyboard.type('Group by');
  const items = nb.page.locator('.ts-dropdown:visible .option');
  const entry = items.filter({ hasText: 'Group by and aggregate (default)' }).first();
  await entry.waitFor();
  await items.filter({ hasText: 'Group by and aggregate (with renaming)' }).first().waitFor();
  await entry.click();

  const side = ui.locator('.tabloom-side-window');
  await side.locator('.tabloom-window-title', { hasText: 'Aggregate/Group by' }).waitFor();
  await side.getByText('and calculate').waitFor();
  await side.getByText('and store result as').waitFor();

  // Group by city and calculate Sum of price
  const multi = side.locator('.tabloom-multiselect .ts-control');
  await chooseAndClose(nb, multi.nth(0), 'city');
  await chooseAndClose(nb, multi.nth(1), 'Sum');
  await chooseAndClose(nb, multi.nth(2), 'price');

  // a second calculation: Max of size
  await side.getByRole('button', { name: 'add calculation' }).click();
  await until('the second calculation row', async () => (await multi.count()) === 5);
  await chooseAndClose(nb, multi.nth(3), 'Max');
  await chooseAndClose(nb, multi.nth(4), 'size');

  const store = side.locator('.tabloom-singleselect .ts-control').last();
  await chooseAndClose(nb, store, 'New Table');
  await nb.screenshot('groupby-dialog');

  // New Table: one row per city
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('3 rows × 3 columns').waitFor();
  assert.equal(await nb.eval(CURRENT_COLUMNS), "['city', 'price_sum', 'size_max'] 3");
  await until('the code below the interface', async () =>
    (await codeBelow(nb)).trim() ===
    "df = df.groupby(['city'], dropna=False).agg(price_sum=('price', 'sum'), size_max=('size', 'max')).reset_index()"
  );
  await cell.screenshot('groupby-new-table');

  // undo brings the input frame back
  await ui.locator('button.tabloom-icon-button:has(.fa-undo)').first().click();
  await ui.getByText('5 rows × 3 columns').waitFor();
  assert.equal(await nb.eval(CURRENT_COLUMNS), "['city', 'price', 'size'] 5");

  // the same dialog, now storing the result as new columns
  await side.locator('.tabloom-window-title', { hasText: 'Aggregate/Group by' }).waitFor();
  await chooseAndClose(nb, store, 'New Columns');
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('5 rows × 5 columns').waitFor();
  assert.equal(await nb.eval(CURRENT_COLUMNS), "['city', 'price', 'size', 'price_sum', 'size_max'] 5");
  assert.equal(await nb.eval(OF_CURRENT_DF('current["price_sum"].tolist()')), '[40, 70, 40, 40, 70]');
  await until('the code below the interface', async () => (await codeBelow(nb)).includes('tmp_groupby_df'));
  await cell.screenshot('groupby-new-columns');
});
