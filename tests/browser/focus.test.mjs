// The focus stays where the user puts it: a late focus of the interface (after a step, after
// the side window closed, when a dialog's field appears) never takes it from a notebook cell
// or from a field the user went on to; leaving a field never moves the button being clicked.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, choose, numberCondition } from './steps.mjs';

const lab = useLab();

const SHOW = `import pandas as pd
import tabloom as tbm
df = pd.DataFrame({"name": ["ann", "bob", "cy", "dee"], "age": [31, 17, 45, 12], "city": ["Rome", "Oslo", "Rome", "Lima"]})
tbm.show(df)`;

async function openInterface(nb) {
  await nb.page.setViewportSize({ width: 1400, height: 1000 });
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('4 rows × 3 columns').waitFor();
  return { cell, ui };
}

/** Opens "Filter rows" from the search; returns the side window. */
async function openFilter(nb, ui) {
  await ui.getByPlaceholder('Search transformations').click();
  await nb.page.locator('.ts-dropdown:visible .option').filter({ hasText: 'Filter rows' }).first().click();
  const side = ui.locator('.tabloom-side-window');
  await side.getByRole('button', { name: 'Execute' }).waitFor();
  return side;
}

/** The interface's cell is still a code cell with the interface in its output. */
async function interfaceIntact(cell) {
  assert.ok(await cell.locator.evaluate((el) => el.classList.contains('jp-CodeCell')), 'the cell type changed');
  assert.equal(await cell.locator.locator('.tabloom-grid').count(), 1, 'the interface output is gone');
}

const focusedIn = (locator) => locator.evaluate((el) => el.contains(document.activeElement));

lab.test('typing into a notebook cell while a step executes keeps the focus in the cell', async (nb) => {
  const { cell, ui } = await openInterface(nb);
  const scratch = await nb.run('x = 0');
  const editor = scratch.locator.locator('.cm-content');
  const side = await openFilter(nb, ui);
  await numberCondition(nb, side, 'age', '>', '20');

  // Execute, and at once on to the notebook cell: the step, its redraw and the live code
  // export (a new cell above this one) run while the user types
  await side.getByRole('button', { name: 'Execute' }).click();
  await editor.evaluate((el) => el.focus());
  await nb.page.keyboard.press('End');
  await nb.page.keyboard.type(' # typed while the step ran');
  await ui.getByText('2 rows × 3 columns').waitFor();
  await until('the code below the interface', async () =>
    (await nb.cells.nth(1).locator('.cm-content').innerText()).includes("df.loc[df['age'] > 20]")
  );
  await nb.waitForKernelIdle();
  await nb.page.keyboard.type(' and after');
  assert.ok(await focusedIn(editor), 'the editor lost the focus');
  assert.equal((await editor.innerText()).trim(), 'x = 0 # typed while the step ran and after');
  await interfaceIntact(cell);
  await nb.screenshot('focus-typing-during-step');
});

lab.test('a click into the search right after closing the side window keeps the focus there', async (nb) => {
  const { cell, ui } = await openInterface(nb);
  await openFilter(nb, ui);
  const search = ui.getByPlaceholder('Search transformations');
  // the side window closes; the kernel asks for the focus a moment later
  await ui.locator('.tabloom-side-window .tabloom-window-close-button').click();
  await search.click();
  await nb.page.keyboard.type('filter');
  await ui.locator('.tabloom-side-window.tabloom-hidden').waitFor({ state: 'attached' });
  await nb.waitForKernelIdle();
  await nb.page.keyboard.type(' rows');
  assert.ok(await focusedIn(search), 'the search lost the focus');
  assert.equal(await search.inputValue(), 'filter rows');
  await interfaceIntact(cell);
  await nb.screenshot('focus-search-after-close');
});

lab.test('one click on Execute runs the step while a value picker holds search text', async (nb) => {
  const { cell, ui } = await openInterface(nb);
  const side = await openFilter(nb, ui);
  const selects = side.locator('.tabloom-selector-group .tabloom-singleselect .ts-control');
  // the chosen column brings a value picker of its own in place of the first column's: the
  // clicks below must reach the new one
  const firstPicker = await side.getByPlaceholder('Choose values').elementHandle();
  await choose(nb, selects.nth(0), 'city');
  await until('the value picker of the chosen column', async () => !(await firstPicker.evaluate((e) => e.isConnected)));
  // an empty value picker says what it wants
  const pickerInput = side.getByPlaceholder('Choose values');
  await pickerInput.waitFor();
  await cell.screenshot('focus-empty-value-picker');

  // a pick ends the search: the typed text goes
  const picker = side.locator('.tabloom-multiselect .ts-control').first();
  await picker.click();
  await nb.page.keyboard.type('Ro');
  await nb.page.locator('.tabloom-select-dropdown:visible .option', { hasText: 'Rome' }).first().click();
  await until('the search text to go after the pick', async () => (await pickerInput.inputValue()) === '');

  // search text left in the picker, then a single click on Execute
  await nb.page.keyboard.type('Os');
  await cell.screenshot('focus-picker-with-search-text');
  // (the picker used to shrink as it lost the focus, and the button moved away between the
  // mouse's press and release)
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('2 rows × 3 columns').waitFor();
  assert.equal(await pickerInput.inputValue(), '');
  await cell.screenshot('focus-picker-executed');
});
