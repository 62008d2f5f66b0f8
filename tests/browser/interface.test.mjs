// The interface as a user meets it in JupyterLab: `tbm.show(df)`, the search, a filter
// built by clicks, the history with undo, the type conversion from the grid's header.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, choose, numberCondition } from './steps.mjs';

const lab = useLab();

const SHOW = `import pandas as pd
import tabloom as tbm
df = pd.DataFrame({"name": ["ann", "bob", "cy", "dee"], "age": [31, 17, 45, 12], "score": ["1.5", "2", "3.25", "4"]})
tbm.show(df)`;

// Geometry of the drawn grid (see grid.test.mjs): header lines of 22 px; the row header of
// a 4-row frame is narrow, the columns grow to their texts.
const DTYPE_LINE_Y = 33;

async function openInterface(nb) {
  await nb.page.setViewportSize({ width: 1400, height: 1000 });
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('4 rows × 3 columns').waitFor();
  return { cell, ui };
}

/** Code printing `expression` of the frame the interface's frame keeper holds now (`current`). */
const OF_CURRENT_DF = (expression) => `import gc
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
current = keeper.get_current_df()
print(${expression})`;
const CURRENT_ROWS = OF_CURRENT_DF('len(current)');

/** The text of the cell right below the interface (where the live code export writes). */
const codeBelow = (nb) => nb.cells.nth(1).locator('.cm-content').innerText();

/** Opens the interface, chooses "Filter rows" in the search and builds age > 20 by clicks. */
async function buildFilterByClicks(nb) {
  const { cell, ui } = await openInterface(nb);
  await cell.screenshot('interface-shown');

  // the search lists the catalogue
  const search = ui.getByPlaceholder('Search transformations');
  await search.click();
  const items = nb.page.locator('.ts-dropdown:visible .option');
  await items.first().waitFor();
  const labels = await items.allInnerTexts();
  assert.ok(labels.some((t) => t.startsWith('Filter rows')), labels.join(' | '));
  assert.ok(labels.some((t) => t.startsWith('Change column data type')), labels.join(' | '));
  await nb.screenshot('interface-search');

  // "Filter rows" opens in the side window
  await items.filter({ hasText: 'Filter rows' }).first().click();
  const side = ui.locator('.tabloom-side-window');
  await side.locator('.tabloom-window-title', { hasText: 'Filter rows' }).waitFor();
  await side.getByRole('button', { name: 'Execute' }).waitFor();
  assert.equal(await search.inputValue(), '');

  // pick column "age", condition ">", value 20
  await numberCondition(nb, side, 'age', '>', '20');
  await nb.screenshot('interface-filter-built');
  return { ui, side };
}

lab.test('show, search, and a filter built by clicks in the side window', async (nb) => {
  await buildFilterByClicks(nb);
});

lab.test('a filter built by clicks removes rows, shows its insight, history and undo', async (nb) => {
  const { ui, side } = await buildFilterByClicks(nb);
  await side.getByRole('button', { name: 'Execute' }).click();

  // two rows are left; the insight tells what was removed; the history shows the step
  await until('the filter to reach the frame', async () => (await nb.eval(CURRENT_ROWS)) === '2');
  await ui.getByText('2 rows × 3 columns').waitFor();
  await ui.getByText('Filter: removed 2 rows (50%)').waitFor();
  // live code export: the step's code stands in the cell right below the interface
  await until('the code below the interface', async () => (await codeBelow(nb)).trim() === "df = df.loc[df['age'] > 20]");
  await nb.screenshot('interface-filtered');
  await ui.getByRole('button', { name: 'History' }).click();
  await ui.locator('.tabloom-steps li').first().waitFor();
  const steps = await ui.locator('.tabloom-steps li').allInnerTexts();
  assert.equal(steps.length, 1, steps.join(' | '));
  assert.match(steps[0], /age/);
  await nb.screenshot('interface-history');

  // undo brings the rows back
  await ui.getByRole('button', { name: 'Undo' }).or(ui.locator('button[title="Undo"]')).first().click();
  await ui.getByText('4 rows × 3 columns').waitFor();
  await until('the code below to follow the undo', async () => (await codeBelow(nb)).trim() === '');
  await nb.screenshot('interface-undone');
});

lab.test(
  'Notebook 7: the cell the live code export writes keeps the notebook trusted',
  async (nb) => {
    const status = nb.page.locator('.jp-NotebookTrustedStatus');
    const { side } = await buildFilterByClicks(nb);
    await until('the header to say Trusted', async () => (await status.innerText()) === 'Trusted');
    await side.getByRole('button', { name: 'Execute' }).click();
    await until('the code below the interface', async () => (await codeBelow(nb)).trim() === "df = df.loc[df['age'] > 20]");
    // The header counts the code cells again whenever the notebook changes: a cell run below
    // has it look at the written cell too.
    assert.equal(await nb.eval('print(len(df))'), '4');
    await until('the header to say Trusted after the written cell', async () => (await status.innerText()) === 'Trusted');
    await nb.screenshot('notebook7-live-code-trusted');
  },
  { app: 'notebook' }
);

/** The dtype of a column of the frame the interface's frame keeper holds now. */
const CURRENT_DTYPE = (column) => OF_CURRENT_DF(`current[${JSON.stringify(column)}].dtype`);

lab.test('a click on a column type opens the conversion with the target focused', async (nb) => {
  const { ui } = await openInterface(nb);
  const grid = ui.locator('.tabloom-grid .lm-DataGrid');
  await grid.scrollIntoViewIfNeeded();
  const box = await grid.boundingBox();
  // the type label of "score": the third column, after the row header, "name" and "age"
  await nb.page.mouse.click(box.x + 195, box.y + DTYPE_LINE_Y);
  const side = ui.locator('.tabloom-side-window');
  await side.locator('.tabloom-window-title', { hasText: 'Change data type' }).waitFor();
  await side.getByText("Change 'score' to").waitFor();
  await nb.screenshot('interface-dtype-dialog');
  const focused = await nb.page.evaluate(() => {
    const el = document.activeElement;
    return el ? `${el.tagName} ${el.closest('.tabloom-select')?.className ?? ''}` : '';
  });
  assert.match(focused, /INPUT .*tabloom-singleselect/);

  const headerBefore = await grid.screenshot();
  const target = side.locator('.tabloom-singleselect .ts-control').first();
  await choose(nb, target, 'Float');
  await side.getByRole('button', { name: 'Execute' }).click();
  await until('the code below the interface', async () => (await codeBelow(nb)).includes("df['score']"));
  await until('the conversion to reach the frame', async () => (await nb.eval(CURRENT_DTYPE('score'))) === 'float64');
  // the header is drawn on a canvas: it is redrawn with the new type
  await until('the grid to redraw', async () => !(await grid.screenshot()).equals(headerBefore));
  await nb.screenshot('interface-dtype-converted');
});
