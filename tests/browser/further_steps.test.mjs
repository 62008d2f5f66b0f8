// The main window's further entries as a new user meets them: every new entry opens; a sort
// and a formula column change the grid; a join with a second notebook frame adds its
// columns; a pivot table shows its table and its code.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, choose, openFromSearch } from './steps.mjs';

const lab = useLab();

const SHOW = `import pandas as pd
import tabloom as tbm
cities = pd.DataFrame({"name": ["ann", "bob", "cy"], "city": ["Oslo", "Rome", "Lima"]})
df = pd.DataFrame({"name": ["ann", "bob", "cy", "dee"], "age": [31, 17, 45, 12], "team": ["red", "blue", "red", "blue"], "when": pd.to_datetime(["2020-01-01", "2021-06-30", "2022-12-31", "2023-03-03"])})
tbm.show(df)`;

const OF_CURRENT_DF = (expression) => `import gc
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
current = keeper.get_current_df()
print(${expression})`;

const STEPS = [
  ['Select or drop columns', 'Select or drop columns'],
  ['Sort rows', 'Sort rows'],
  ['Group by and aggregate (with renaming)', 'Group by and aggregate (with renaming)'],
  ['Join / Merge dataframes', 'Join / Merge dataframes'],
  ['Conditional replace (if else logic)', 'Conditional replace (if else logic)'],
  ['Extract datetime property', 'Extract datetime property'],
  ['Move column(s)', 'Move column(s)'],
  ['Concatenate', 'Concatenate'],
  ['Drop/Remove duplicates', 'Drop/Remove duplicates'],
  ['New column formula', 'New column formula'],
];

async function openInterface(nb) {
  await nb.page.setViewportSize({ width: 1400, height: 1100 });
  const cell = await nb.run(SHOW);
  const grid = await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('4 rows × 4 columns').waitFor();
  const shot = async (name) => {
    await ui.scrollIntoViewIfNeeded();
    await cell.screenshot(name);
  };
  return { cell, ui, grid, shot };
}

async function pick(nb, ui, label) {
  await ui.scrollIntoViewIfNeeded();
  const search = ui.getByPlaceholder('Search transformations');
  await search.click();
  await search.fill(label);
  const item = nb.page.locator('.ts-dropdown:visible .option').filter({ hasText: label }).first();
  await item.waitFor();
  await item.click();
}


async function waitForKernel(nb, expression, expected) {
  await until(`${expression} to be ${expected}`, async () => (await nb.eval(OF_CURRENT_DF(expression))) === expected);
}

lab.test('every further entry opens', async (nb) => {
  const { ui, shot } = await openInterface(nb);
  for (const [label, title] of STEPS) {
    await openFromSearch(nb, ui, label, title);
  }
  await shot('further-steps-formula-dialog');
  await pick(nb, ui, "Not found what you're looking for?");
  const side = ui.locator('.tabloom-side-window');
  await side.getByText('What are you looking for?').waitFor();
  await side.getByRole('button', { name: 'Send' }).waitFor();
  await side.locator('textarea').fill('a <b>sankey</b> chart');
  await side.getByRole('button', { name: 'Send' }).click();
  await side.getByText('Feature requests cannot be sent from this installation.').waitFor();
  await shot('further-steps-request-feature');
  await pick(nb, ui, 'Pivot table');
  await ui.locator('.tabloom-tab-header', { hasText: 'Pivot table' }).waitFor();
});

lab.test('a sort and a formula column change the grid, a join adds the other frame\'s columns', async (nb) => {
  const { ui, grid, shot } = await openInterface(nb);

  let side = await openFromSearch(nb, ui, 'Sort rows', 'Sort rows');
  await choose(nb, side.locator('.tabloom-multiselect .ts-control').first(), 'age');
  await nb.page.keyboard.press('Escape');
  await choose(nb, side.locator('.tabloom-singleselect .ts-control').first(), 'descending');
  await side.locator('.tabloom-code-preview', { hasText: 'ascending=False' }).waitFor();
  await shot('further-steps-sort-dialog');
  let before = await grid.screenshot();
  await side.getByRole('button', { name: 'Execute' }).click();
  await waitForKernel(nb, 'list(current["age"])', '[45, 31, 17, 12]');
  await until('the grid to redraw after the sort', async () => !(await grid.screenshot()).equals(before));
  await shot('further-steps-sorted');

  side = await openFromSearch(nb, ui, 'New column formula', 'New column formula');
  await side.getByPlaceholder('New column name').fill('age in months');
  const formula = side.getByPlaceholder('e.g. Fare / 2');
  await formula.fill('age * 12');
  await side.locator('.tabloom-code-preview', { hasText: "df['age'] * 12" }).waitFor();
  await shot('further-steps-formula');
  before = await grid.screenshot();
  await formula.press('Enter');
  await waitForKernel(nb, 'list(current["age in months"])', '[540, 372, 204, 144]');
  await ui.getByText('4 rows × 5 columns').waitFor();
  await until('the grid to show the new column', async () => !(await grid.screenshot()).equals(before));
  await shot('further-steps-formula-column');

  side = await openFromSearch(nb, ui, 'Join / Merge dataframes', 'Join / Merge dataframes');
  await until('the other frame to be offered', async () =>
    (await side.locator('.tabloom-singleselect').first().innerText()).includes('cities'));
  await choose(nb, side.locator('.tabloom-multiselect .ts-control').nth(0), 'name');
  await nb.page.keyboard.press('Escape');
  await choose(nb, side.locator('.tabloom-multiselect .ts-control').nth(1), 'name');
  await nb.page.keyboard.press('Escape');
  await side.locator('.tabloom-code-preview', { hasText: "merge(cities, how='left'" }).waitFor();
  await shot('further-steps-join-dialog');
  await side.getByRole('button', { name: 'Execute' }).click();
  await waitForKernel(nb, 'list(current.columns)', "['name', 'age', 'team', 'when', 'age in months', 'city']");
  await ui.getByText('4 rows × 6 columns').waitFor();
  await shot('further-steps-joined');
});

lab.test('a pivot table shows its table and its code', async (nb) => {
  const { ui, shot } = await openInterface(nb);
  await pick(nb, ui, 'Pivot table');
  const tab = ui.locator('.tabloom-pivot-view');
  await tab.waitFor();
  await choose(nb, tab.locator('.tabloom-multiselect .ts-control').nth(0), 'team');
  await nb.page.keyboard.press('Escape');
  await choose(nb, tab.locator('.tabloom-multiselect .ts-control').nth(2), 'age');
  await nb.page.keyboard.press('Escape');
  await tab.locator('.tabloom-code-preview', { hasText: "df.groupby(['team'], dropna=False)[['age']].agg('sum')" }).waitFor();
  const table = tab.locator('.tabloom-pivot-table table');
  await table.waitFor();
  const text = await table.innerText();
  assert.match(text, /blue\s+29/);
  assert.match(text, /red\s+76/);
  await tab.getByRole('button', { name: 'Copy code' }).waitFor();
  await shot('further-steps-pivot-table');
});
