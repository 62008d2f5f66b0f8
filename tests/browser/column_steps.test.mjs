// The column steps as a new user meets them in JupyterLab: two columns renamed from the
// search's "Rename columns", a column renamed from the inline box that a click on its name
// opens, "Add Python Code" run with Enter, a column one-hot encoded, and undo.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { useLab } from './harness.mjs';
import { until, choose, openFromSearch } from './steps.mjs';

const lab = useLab();

const SHOW = `import pandas as pd
import tabloom as tbm
df = pd.DataFrame({"name": ["ann", "bob", "cy", "dee"], "age": [31, 17, 45, 12], "city": ["Oslo", "Rome", "Oslo", "Lima"], "score": [1.5, 2.0, 3.25, 4.0]})
tbm.show(df)`;

// Geometry of the drawn grid (see grid.test.mjs): header lines of 22 px, the name line on
// top; the row header of a 4-row frame is about 55 px wide, so x = 100 lies in the first
// column once it is named "first_name".
const NAME_LINE_Y = 11;
const FIRST_COLUMN_X = 100;

/** Code printing `expression` of the frame the interface's frame keeper holds now (`current`). */
const OF_CURRENT_DF = (expression) => `import gc
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
current = keeper.get_current_df()
print(${expression})`;
const CURRENT_COLUMNS = OF_CURRENT_DF('list(current.columns)');
const CURRENT_ROWS = OF_CURRENT_DF('len(current)');

async function openInterface(nb) {
  await nb.page.setViewportSize({ width: 1400, height: 1000 });
  const cell = await nb.run(SHOW);
  const grid = await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('4 rows × 4 columns').waitFor();
  return { cell, ui, grid, side: ui.locator('.tabloom-side-window') };
}


async function waitForColumns(nb, expected) {
  await until(`the columns ${expected}`, async () => (await nb.eval(CURRENT_COLUMNS)) === expected);
}

lab.test('rename, inline rename, Python code with Enter, one-hot and undo', async (nb) => {
  const { cell, ui, grid } = await openInterface(nb);
  // the checking cells push the interface up the notebook: it is brought back before each
  // look and click
  const shot = async (name) => {
    await ui.scrollIntoViewIfNeeded();
    await cell.screenshot(name);
  };
  await shot('column-steps-shown');

  // "Rename columns": two rows, name -> first_name and score -> points
  let side = await openFromSearch(nb, ui, 'Rename columns', 'Rename column(s)');
  const rows = side.locator('.tabloom-selector-group > *');
  await choose(nb, rows.nth(0).locator('.tabloom-singleselect .ts-control'), 'name');
  const firstName = rows.nth(0).locator('input.tabloom-text-input').last();
  await firstName.fill('first_name');
  await side.getByRole('button', { name: 'add column' }).click();
  await rows.nth(1).waitFor();
  await choose(nb, rows.nth(1).locator('.tabloom-singleselect .ts-control'), 'score');
  const secondName = rows.nth(1).locator('input.tabloom-text-input').last();
  await until('the new row to show the chosen column', async () => (await secondName.inputValue()) === 'score');
  await secondName.fill('points');
  await secondName.press('Tab');
  await shot('column-steps-rename-dialog');
  const before = await grid.screenshot();
  await side.getByRole('button', { name: 'Execute' }).click();
  await waitForColumns(nb, "['first_name', 'age', 'city', 'points']");
  await until('the grid header to redraw', async () => !(await grid.screenshot()).equals(before));
  await shot('column-steps-renamed');

  // a click on a column name opens its summary tab, with the inline rename box on top
  await grid.scrollIntoViewIfNeeded();
  const box = await grid.boundingBox();
  await nb.page.mouse.click(box.x + FIRST_COLUMN_X, box.y + NAME_LINE_Y);
  await ui.locator('.tabloom-tab', { hasText: 'first_name' }).waitFor({ state: 'visible' });
  const summary = ui.locator('.tabloom-min-height-for-tab-viewables:visible').last();
  const inline = summary.locator('input.tabloom-text-input').first();
  await until('the box to show the clicked column', async () => (await inline.inputValue()) === 'first_name');
  await summary.getByRole('button', { name: 'Rename' }).waitFor();
  await inline.fill('given');
  await shot('column-steps-inline-rename');
  await inline.press('Enter');
  await waitForColumns(nb, "['given', 'age', 'city', 'points']");
  await ui.locator('.tabloom-tab', { hasText: 'given' }).waitFor({ state: 'visible' });
  await shot('column-steps-inline-renamed');
  // back to the data tab for the search
  await ui.locator('.tabloom-tab', { hasText: 'Data' }).first().click();
  await grid.waitFor({ state: 'visible' });

  // "Add Python Code": the code box starts with the frame's name; Enter runs the code
  side = await openFromSearch(nb, ui, 'Add Python Code', 'Custom Python Code');
  const code = side.locator('textarea.tabloom-autocomplete-input');
  await until('the code box to show the frame name', async () => (await code.inputValue()) === 'df');
  await code.fill('df[df["age"] > 20]');
  await shot('column-steps-python-code');
  await code.press('Enter');
  await until('the filter to reach the frame', async () => (await nb.eval(CURRENT_ROWS)) === '2');
  await ui.getByText('2 rows × 4 columns').waitFor();
  await shot('column-steps-python-code-run');

  // "OneHotEncoder" of the column city
  side = await openFromSearch(nb, ui, 'OneHotEncoder', 'One Hot Encode column(s)');
  await choose(nb, side.locator('.tabloom-multiselect .ts-control').first(), 'city');
  await nb.page.keyboard.press('Escape');
  await shot('column-steps-one-hot-dialog');
  await side.getByRole('button', { name: 'Execute' }).click();
  await waitForColumns(nb, "['given', 'age', 'points', 'city_Oslo']");
  await ui.getByText('2 rows × 4 columns').waitFor();
  await shot('column-steps-one-hot');

  // undo takes the indicator columns back
  await ui.scrollIntoViewIfNeeded();
  // the undo button of the history line (an icon button)
  await ui.locator('.tabloom-icon-button').filter({ has: nb.page.locator('.fa-undo') }).first().click();
  await waitForColumns(nb, "['given', 'age', 'city', 'points']");
  await shot('column-steps-undone');
});

// The kernel, busy when the column choice arrives, handles it once the page has typed on: the
// choice's column dropdown holds the choice until the test lets it go (a file appears).
const HOLD_THE_CHOICE = (release) => `import gc, os, time
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
dropdown = keeper.zavirozi.side_window_outlet._views[-1].column_dropdown
handle = dropdown._handle_msg
def held(msg):
    deadline = time.monotonic() + 120
    while not os.path.exists(${JSON.stringify(release)}) and time.monotonic() < deadline:
        time.sleep(0.05)
    handle(msg)
dropdown.comm.on_msg(held)`;

lab.test('values typed at a person\'s pace while the kernel answers the column choice reach the recorded code', async (nb) => {
  const { cell, ui } = await openInterface(nb);
  const side = await openFromSearch(nb, ui, 'Find and replace (global)', 'Replace exact values');
  const folder = mkdtempSync(join(tmpdir(), 'tabloom-hold-'));
  const release = join(folder, 'release');
  const values = side.getByPlaceholder('Value');
  try {
    await nb.run(HOLD_THE_CHOICE(release));
    await ui.scrollIntoViewIfNeeded();
    await choose(nb, side.locator('.tabloom-singleselect .ts-control').first(), 'city');
    // a person goes on typing at once, into the fields the page shows
    await values.nth(0).click();
    await values.nth(0).pressSequentially('Oslo', { delay: 80 });
    await values.nth(1).click();
    await values.nth(1).pressSequentially('Chi-town', { delay: 80 });
  } finally {
    writeFileSync(release, '');
  }
  await side.getByRole('button', { name: 'Execute' }).click();
  try {
    await until('the step to be recorded', async () => (await nb.eval(OF_CURRENT_DF('len(keeper.transformations)'))) === '1');
    const code = await nb.eval(OF_CURRENT_DF('keeper.get_transformations_code()'));
    assert.ok(code.includes("df['city'] = df['city'].replace('Oslo', 'Chi-town')"), code);
    assert.equal(await nb.eval(OF_CURRENT_DF('list(current["city"])')), "['Chi-town', 'Rome', 'Chi-town', 'Lima']");
    assert.equal(await values.nth(0).inputValue(), 'Oslo');
    assert.equal(await values.nth(1).inputValue(), 'Chi-town');
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  await ui.scrollIntoViewIfNeeded();
  await cell.screenshot('column-steps-replace-typed-at-a-persons-pace');
});

lab.test('Find and replace on all columns replaces a typed number in the columns of numbers', async (nb) => {
  const { cell, ui, grid } = await openInterface(nb);
  const side = await openFromSearch(nb, ui, 'Find and replace (global)', 'Replace exact values');
  // the column dropdown starts on "[All columns]"
  await side.locator('.tabloom-singleselect', { hasText: '[All columns]' }).first().waitFor();
  const values = side.locator('input.tabloom-text-input');
  await values.nth(0).fill('12');
  await values.nth(1).fill('99');
  await ui.scrollIntoViewIfNeeded();
  await cell.screenshot('column-steps-replace-all-columns-dialog');
  const before = await grid.screenshot();
  await side.getByRole('button', { name: 'Execute' }).click();
  await until('the number to be replaced in the frame',
    async () => (await nb.eval(OF_CURRENT_DF('list(current["age"])'))) === '[31, 17, 45, 99]');
  await until('the grid to redraw', async () => !(await grid.screenshot()).equals(before));
  await ui.scrollIntoViewIfNeeded();
  await cell.screenshot('column-steps-replaced-in-all-columns');
});
