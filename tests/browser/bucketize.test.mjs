// "Bin column" as a user meets it: opened from the search, named intervals typed row by row
// and executed with Enter, then a second column cut into a fixed number of counted bins.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, choose, openFromSearch } from './steps.mjs';

const lab = useLab();

const SHOW = `import pandas as pd
import tabloom as tbm
df = pd.DataFrame({"name": ["ann", "bob", "cy", "dee"], "age": [31, 17, 45, 12], "score": [1.5, 2.0, 3.25, 4.0]})
tbm.show(df)`;

/** Clicks into a text field and types. */
async function typeInto(nb, field, text) {
  await field.click();
  await nb.page.keyboard.type(text);
}

/** The values of a column of the frame that the interface's grid serves now, as a Python list. */
const GRID_COLUMN = (column) => `import gc
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
grids = [g for g in gc.get_objects() if type(g).__module__ == "tabloom.grid" and getattr(g, "_df", None) is not None]
current = keeper.get_current_df()
assert any(g._df is current or g._df.equals(current) for g in grids), "the grid does not show the current frame"
print([None if pd.isna(v) else (v if isinstance(v, str) else int(v)) for v in current[${JSON.stringify(column)}]])`;

/** The text of the cell right below the interface (where the live code export writes). */
const codeBelow = (nb) => nb.cells.nth(1).locator('.cm-content').innerText();

async function openBinColumn(nb, ui) {
  const side = await openFromSearch(nb, ui, 'Bin column');
  // opened without a column, the dialog gives its column choice the focus once it is shown
  const columnChoice = side.locator('.tabloom-singleselect').first();
  await until('the column choice to take the focus', () => columnChoice.evaluate((e) => e.contains(document.activeElement)));
  return side;
}

/** The dropdown of the side window that shows `text` now. */
const dropdownShowing = (side, text) =>
  side.locator('.tabloom-singleselect .ts-control').filter({ hasText: text }).first();

lab.test('named intervals by typing and Enter, then counted bins of another column', async (nb) => {
  await nb.page.setViewportSize({ width: 1400, height: 1100 });
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('4 rows × 3 columns').waitFor();
  const grid = ui.locator('.tabloom-grid .lm-DataGrid');

  // the dialog reads as one sentence: column "into" bin type, "with" labels "and make" edges
  let side = await openBinColumn(nb, ui);
  for (const word of ['into', 'with', 'and make']) {
    await side.getByText(word, { exact: true }).waitFor();
  }
  await side.getByPlaceholder('Number of bins, e.g. 10').waitFor();
  await nb.screenshot('bucketize-opened');

  await choose(nb, dropdownShowing(side, 'name'), 'age');
  await choose(nb, dropdownShowing(side, 'A fixed number of bins'), 'Custom, named intervals');
  await side.getByPlaceholder('From').first().waitFor();
  // named intervals bring their own labels: no "with" row
  await until('the label row to go', async () => (await side.getByText('with', { exact: true }).count()) === 0);

  await typeInto(nb, side.getByPlaceholder('From').nth(0), '0');
  await typeInto(nb, side.getByPlaceholder('To').nth(0), '18');
  await typeInto(nb, side.getByPlaceholder('Label').nth(0), 'minor');
  await side.getByRole('button', { name: 'add interval' }).click();
  await side.getByPlaceholder('From').nth(1).waitFor();
  await typeInto(nb, side.getByPlaceholder('From').nth(1), '18');
  await typeInto(nb, side.getByPlaceholder('To').nth(1), '100');
  await typeInto(nb, side.getByPlaceholder('Label').nth(1), 'adult');
  await choose(nb, dropdownShowing(side, 'Upper bound inclusive'), 'Lower bound inclusive, e.g. [0, 1)');
  await dropdownShowing(side, 'Lower bound inclusive').waitFor();
  await nb.screenshot('bucketize-named-intervals');

  const before = await grid.screenshot();
  await side.getByPlaceholder('Label').nth(1).click();
  await nb.page.keyboard.press('Enter');
  await until('the binned column in the grid', async () =>
    (await nb.eval(GRID_COLUMN('age'))) === "['adult', 'minor', 'adult', 'minor']"
  );
  await until('the code below the interface', async () =>
    (await codeBelow(nb)).includes(
      "df['age'] = pd.cut(df['age'], bins=pd.IntervalIndex.from_tuples([(0, 18), (18, 100)], closed='left'))"
    )
  );
  await until('the grid to redraw', async () => !(await grid.screenshot()).equals(before));
  await grid.scrollIntoViewIfNeeded();
  await nb.screenshot('bucketize-named-intervals-done');

  // a fixed number of bins of "score", counted upwards from 1, into a new column
  side = await openBinColumn(nb, ui);
  await choose(nb, dropdownShowing(side, 'name'), 'score');
  await typeInto(nb, side.getByPlaceholder('Number of bins, e.g. 10'), '2');
  await choose(nb, dropdownShowing(side, 'Default labels'), 'Ascending count, e.g. 1, 2, ...');
  const start = side.getByPlaceholder('Min count');
  await start.waitFor();
  assert.equal(await start.inputValue(), '1');
  const name = side.getByPlaceholder('New column name');
  await name.click();
  await name.press('ControlOrMeta+a');
  await nb.page.keyboard.type('score_bin');
  await nb.screenshot('bucketize-counted-bins');
  const before2 = await grid.screenshot();
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('4 rows × 4 columns').waitFor();
  assert.equal(await nb.eval(GRID_COLUMN('score_bin')), '[1, 1, 2, 2]');
  await until('the code below the interface', async () =>
    (await codeBelow(nb)).includes("df['score_bin'] = pd.cut(df['score'], bins=2, labels=np.arange(1, 3, 1))")
  );
  await until('the grid to redraw', async () => !(await grid.screenshot()).equals(before2));
  await grid.scrollIntoViewIfNeeded();
  await nb.screenshot('bucketize-counted-bins-done');
});
