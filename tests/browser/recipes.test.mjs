// Text recipes, the bulk type change and running calculations as a user meets them: "Split
// text column" from the search, the hints that a text selection in a cell opens, "Bulk change
// data types" on two columns, and "Cumulative sum".
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, choose, openFromSearch } from './steps.mjs';

const lab = useLab();

const SHOW = `import pandas as pd
import tabloom as tbm
df = pd.DataFrame({"code": ["a-b", "c-d", "e-f"], "n": [1, 2, 3], "m": [4, 5, 6]})
tbm.show(df)`;

/** Code printing `expression` of the frame the interface's frame keeper holds now (`current`). */
const OF_CURRENT_DF = (expression) => `import gc
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
current = keeper.get_current_df()
print(${expression})`;

// Geometry of the drawn grid (see grid.test.mjs): two header lines of 22 px, rows of 24 px;
// the row header of a 3-row frame is about 55 px wide, so x = 100 lies in the first column.
const FIRST_COLUMN_X = 100;
const FIRST_ROW_Y = 44 + 12;

async function openInterface(nb) {
  await nb.page.setViewportSize({ width: 1400, height: 1000 });
  const cell = await nb.run(SHOW);
  const grid = await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('3 rows × 3 columns').waitFor();
  return { cell, ui, grid };
}


async function waitFor(nb, expression, expected) {
  await until(`${expression} to be ${expected}`, async () => (await nb.eval(OF_CURRENT_DF(expression))) === expected);
}

lab.test('"Split text column" with "-" as separator adds the pieces to the grid', async (nb) => {
  const { ui } = await openInterface(nb);
  const side = await openFromSearch(nb, ui, 'Split text column', 'Split string');
  await choose(nb, side.locator('.tabloom-singleselect .ts-control').first(), 'code');
  const separator = side.locator('input.tabloom-text-input').first();
  await separator.fill('-');
  await separator.press('Tab');
  await nb.screenshot('recipes-split-dialog');
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('3 rows × 5 columns').waitFor();
  await waitFor(nb, 'list(current.columns)', "['code', 'n', 'm', 'code_0', 'code_1']");
  assert.equal(await nb.eval(OF_CURRENT_DF('list(current["code_1"])')), "['b', 'd', 'f']");
  await nb.screenshot('recipes-split-done');
});

lab.test('a text selected in a cell opens the hints; one click opens find-and-replace pre-filled', async (nb) => {
  const { ui, grid } = await openInterface(nb);
  await grid.scrollIntoViewIfNeeded();
  const box = await grid.boundingBox();
  await nb.page.mouse.dblclick(box.x + FIRST_COLUMN_X, box.y + FIRST_ROW_Y);
  const field = nb.page.locator('.tabloom-grid-cell-text');
  await field.waitFor();
  assert.equal(await field.inputValue(), 'a-b');
  const fb = await field.boundingBox();
  await nb.page.mouse.move(fb.x + 2, fb.y + fb.height / 2);
  await nb.page.mouse.down();
  await nb.page.mouse.move(fb.x + fb.width - 2, fb.y + fb.height / 2, { steps: 5 });
  await nb.page.mouse.up();
  const side = ui.locator('.tabloom-side-window');
  await side.locator('.tabloom-window-title', { hasText: 'Text recipes' }).waitFor();
  await nb.screenshot('recipes-hints');

  await side.getByRole('button', { name: 'Find and replace text in column' }).click();
  await side.locator('.tabloom-window-title', { hasText: 'Find and replace text' }).waitFor();
  const find = side.locator('input.tabloom-text-input').first();
  await until('the selected text in the search field', async () => (await find.inputValue()) !== '');
  const typed = await find.inputValue();
  assert.ok('a-b'.includes(typed), `search text "${typed}"`);
  await side.locator('.tabloom-singleselect', { hasText: 'code' }).waitFor();
  await nb.screenshot('recipes-find-and-replace-pre-filled');
});

lab.test('"Bulk change data types": Float chosen for one column stays when a second is added; both change', async (nb) => {
  const { ui } = await openInterface(nb);
  const side = await openFromSearch(nb, ui, 'Bulk change data types', 'Bulk change data types');
  const columns = side.locator('.tabloom-multiselect .ts-control').first();
  const chosen = async (expected) => until(`the columns ${expected}`, async () =>
    (await nb.eval(`import gc
from tabloom.step_addons import MassRetype
(s,) = [o for o in gc.get_objects() if isinstance(o, MassRetype)]
print(s.columns_input.value)`)) === expected
  );
  await choose(nb, columns, 'n');
  await nb.page.keyboard.press('Escape');
  await chosen("['n']");
  await choose(nb, side.locator('.tabloom-singleselect .ts-control').first(), 'Float');
  await choose(nb, columns, 'm');
  await nb.page.keyboard.press('Escape');
  await chosen("['n', 'm']");
  // the selector drawn for the two columns shows the type chosen before
  await side.locator('.tabloom-singleselect .ts-control .item', { hasText: /^Float$/ }).waitFor();
  await nb.screenshot('recipes-bulk-dialog');
  await side.getByRole('button', { name: 'Execute' }).click();
  await waitFor(nb, '[str(t) for t in current.dtypes]', "['str', 'float64', 'float64']");
  await nb.screenshot('recipes-bulk-done');
});

lab.test('"Cumulative sum" adds its column', async (nb) => {
  const { ui } = await openInterface(nb);
  const side = await openFromSearch(nb, ui, 'Cumulative sum', 'Calculate cumulative sum');
  await choose(nb, side.locator('.tabloom-singleselect .ts-control').first(), 'n');
  await until('the proposed name', async () => (await side.locator('input.tabloom-text-input').last().inputValue()) === 'n_cumsum');
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('3 rows × 4 columns').waitFor();
  await waitFor(nb, 'list(current["n_cumsum"])', '[1, 3, 6]');
  await nb.screenshot('recipes-cumsum-done');
});

lab.test('Enter in the search opens the entry whose name is the typed text, before longer names', async (nb) => {
  const { ui } = await openInterface(nb);
  const search = ui.getByPlaceholder('Search transformations');
  await search.click();
  await search.fill('Capitalize');
  const options = nb.page.locator('.ts-dropdown:visible .option .tabloom-select-label');
  // the list is filtered once its first entry is one of the two
  await until('the entries of the typed text', async () => (await options.first().innerText()).startsWith('Capitalize'));
  assert.deepEqual((await options.allInnerTexts()).slice(0, 2), ['Capitalize', 'Capitalize every word']);
  await nb.page.keyboard.press('Enter');
  const side = ui.locator('.tabloom-side-window');
  await side.locator('.tabloom-window-title', { hasText: 'Capitalize text' }).waitFor();
  await nb.screenshot('recipes-search-exact-name');
});
