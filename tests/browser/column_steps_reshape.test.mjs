// Filling missing values, replacing a value, pivoting and melting, and changing a datetime
// frequency, tried in JupyterLab as a new user would: search the step, fill in its dialog in
// the side window, Execute, and look at the grid.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, choose, openFromSearch } from './steps.mjs';

const lab = useLab();

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Chooses the option and closes the list. */
async function chooseAndClose(nb, control, label) {
  await choose(nb, control, label);
  await nb.page.keyboard.press('Escape');
}

/** Code printing `expression` of the frame the interface's frame keeper holds now (`current`). */
const OF_CURRENT_DF = (expression) => `import gc
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
current = keeper.get_current_df()
print(${expression})`;

async function openInterface(nb, setup, shape) {
  await nb.page.setViewportSize({ width: 1400, height: 1100 });
  const cell = await nb.run(`import pandas as pd\nimport tabloom as tbm\n${setup}\ntbm.show(df)`);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText(shape).waitFor();
  return { cell, ui };
}

/** Chooses the catalogue entry that starts with `label` and waits for its dialog titled `title`. */
const openStep = (nb, ui, label, title) => openFromSearch(nb, ui, label, title, { prefix: true, execute: false });

/** Removes the chosen column `label` from a column picker by its remove button. */
async function unpick(side, label) {
  const item = side.locator('.tabloom-multiselect .item').filter({ hasText: new RegExp(`^${escapeRegExp(label)}`) });
  await item.locator('.remove').click();
  await item.waitFor({ state: 'detached' });
}

async function typeInto(input, text) {
  await input.fill(text);
  await input.press('Tab'); // the text reaches the kernel when the field is left
}

async function expectPicture(side, file) {
  const image = side.locator('img.tabloom-hint-img');
  await image.waitFor({ state: 'visible' });
  await until(`the picture ${file} to load`, async () =>
    image.evaluate((img) => img.complete && img.naturalWidth >= 200 && img.naturalHeight >= 100)
  );
  const box = await image.boundingBox();
  assert.ok(box.width >= 200 && box.height >= 80, `picture shown at ${box.width} x ${box.height}`);
}

const MISSING = `df = pd.DataFrame({"city": ["Oslo", "Rome", "Oslo", "Lima"], "price": [1.0, None, 3.0, None],
                   "qty": [None, 2.0, None, 4.0], "note": ["n/a", "ok", "n/a", "fine"]})`;

lab.test('fill missing values with the mean, then with a typed 0, then replace a value in all columns', async (nb) => {
  const { cell, ui } = await openInterface(nb, MISSING, '4 rows × 4 columns');

  // the mean of "price"
  let side = await openStep(nb, ui, 'Find and replace missing values', 'Replace missing values');
  await side.getByText('Replace missing values in').waitFor();
  for (const label of ['city', 'qty', 'note']) {
    await unpick(side, label);
  }
  await chooseAndClose(nb, side.locator('.tabloom-singleselect .ts-control').first(), 'Mean of column');
  await cell.screenshot('column-steps-fill-mean-dialog');
  await side.getByRole('button', { name: 'Execute' }).click();
  await until('the mean to fill "price"', async () =>
    (await nb.eval(OF_CURRENT_DF('current["price"].tolist()'))) === '[1.0, 2.0, 3.0, 2.0]'
  );
  await cell.screenshot('column-steps-fill-mean-grid');

  // a typed 0 in "qty"
  side = await openStep(nb, ui, 'Find and replace missing values', 'Replace missing values');
  for (const label of ['city', 'price', 'note']) {
    await unpick(side, label);
  }
  await typeInto(side.getByPlaceholder('Value'), '0');
  await cell.screenshot('column-steps-fill-zero-dialog');
  await side.getByRole('button', { name: 'Execute' }).click();
  await until('the typed 0 to fill "qty"', async () =>
    (await nb.eval(OF_CURRENT_DF('current["qty"].tolist()'))) === '[0.0, 2.0, 0.0, 4.0]'
  );
  await cell.screenshot('column-steps-fill-zero-grid');

  // "n/a" becomes "unknown" in all columns
  side = await openStep(nb, ui, 'Find and replace (global)', 'Replace exact values');
  await side.locator('.tabloom-singleselect .item', { hasText: '[All columns]' }).waitFor();
  await side.getByText('Cannot do what you want?').waitFor();
  const values = side.getByPlaceholder('Value');
  await typeInto(values.nth(0), 'n/a');
  await typeInto(values.nth(1), 'unknown');
  await cell.screenshot('column-steps-replace-dialog');
  await side.getByRole('button', { name: 'Execute' }).click();
  await until('"n/a" to be replaced', async () =>
    (await nb.eval(OF_CURRENT_DF('current["note"].tolist()'))) === "['unknown', 'ok', 'unknown', 'fine']"
  );
  await cell.screenshot('column-steps-replace-grid');
  assert.equal(await nb.eval(OF_CURRENT_DF('len(keeper.transformations)')), '3');
});

const LONG = `df = pd.DataFrame({"city": ["Berlin", "Berlin", "Paris", "Paris"], "year": ["y2022", "y2023", "y2022", "y2023"],
                   "sales": [10, 12, 7, 9]})`;

lab.test('pivot a long frame to wide and melt it back, with the pictures in the dialogs', async (nb) => {
  const { cell, ui } = await openInterface(nb, LONG, '4 rows × 3 columns');

  let side = await openStep(nb, ui, 'Pivot/Spread', 'Pivot long to wide format');
  await side.getByText('Pivot the variable and value columns.').waitFor();
  await expectPicture(side, 'long_to_wide.png');
  await cell.screenshot('column-steps-pivot-dialog');
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('2 rows × 3 columns').waitFor();
  assert.equal(
    await nb.eval(OF_CURRENT_DF('current.to_dict("list")')),
    "{'city': ['Berlin', 'Paris'], 'y2022': [10, 7], 'y2023': [12, 9]}"
  );
  await cell.screenshot('column-steps-pivot-grid');

  side = await openStep(nb, ui, 'Unpivot/Melt', 'Unpivot / Melt wide to long format');
  await side.getByText('Melts all columns except the id column(s).').waitFor();
  await expectPicture(side, 'wide_to_long.png');
  await chooseAndClose(nb, side.locator('.tabloom-multiselect .ts-control').first(), 'city');
  await side.locator('.tabloom-multiselect .item', { hasText: 'city' }).waitFor();
  await cell.screenshot('column-steps-melt-dialog');
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('4 rows × 3 columns').waitFor();
  assert.equal(await nb.eval(OF_CURRENT_DF('list(current.columns)')), "['city', 'variable', 'value']");
  assert.equal(
    await nb.eval(OF_CURRENT_DF('sorted(current.itertuples(index=False, name=None))')),
    "[('Berlin', 'y2022', 10), ('Berlin', 'y2023', 12), ('Paris', 'y2022', 7), ('Paris', 'y2023', 9)]"
  );
  await cell.screenshot('column-steps-melt-grid');
});

const DAILY = `df = pd.DataFrame({"day": pd.date_range("2024-01-01", periods=14, freq="D"), "sales": list(range(14))})`;

lab.test('change a daily datetime column to weekly sums', async (nb) => {
  const { cell, ui } = await openInterface(nb, DAILY, '14 rows × 2 columns');
  const side = await openStep(nb, ui, 'Change datetime frequency', 'Change datetime frequency');
  await side.getByText('Change frequency of').waitFor();
  const selects = side.locator('.tabloom-singleselect .ts-control');
  assert.match(await selects.nth(0).innerText(), /day/);
  await chooseAndClose(nb, selects.nth(1), 'Week(s)');
  await chooseAndClose(nb, selects.nth(2), 'Sum (AGG)');
  await side.getByText('Explanation').click();
  await side.getByText('Imagine you have a dataset with two columns').waitFor();
  await cell.screenshot('column-steps-resample-dialog');
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('2 rows × 2 columns').waitFor();
  assert.equal(
    await nb.eval(OF_CURRENT_DF('[(str(d.date()), s) for d, s in zip(current["day"], current["sales"])]')),
    "[('2024-01-07', 21), ('2024-01-14', 70)]"
  );
  await cell.screenshot('column-steps-resample-grid');
});
