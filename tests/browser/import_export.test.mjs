// Import and export as a new user meets them: the CSV loader's folder browser, the opened
// frame's interface, a filter, and the three exports of the history line's "Export" menu.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, clickAndSeeCaption, numberCondition } from './steps.mjs';

const lab = useLab();

const FOLDER = '\u{1F4C1} ';

const SETUP = `import os
import pandas as pd
os.makedirs("shop", exist_ok=True)
pd.DataFrame({"name": ["ann", "bob", "cy", "dee"], "age": [31, 17, 45, 12]}).to_csv("shop/sales.csv", index=False)
from tabloom.loaders import CSVFileLoader
CSVFileLoader()`;

/** Clicks the entry `label` in the chooser's list and waits until `next` is listed. */
async function clickEntry(list, label, next) {
  await list.selectOption({ label });
  if (next) {
    await list.locator('option', { hasText: next }).first().waitFor({ state: 'attached' });
  }
}

/** Walks the chooser of a loader shown in `ui` to shop/<file> and opens it under `name`. */
async function openThroughLoader(nb, ui, file, name) {
  const list = ui.locator('.widget-select select');
  await list.locator('option', { hasText: `${FOLDER}shop` }).waitFor({ state: 'attached' });
  await ui.getByText('Please click on a file to select it.').waitFor();
  await clickEntry(list, `${FOLDER}shop`, file);
  return { list, open: async () => {
    await clickEntry(list, file);
    const nameField = ui.getByPlaceholder('df_new or similar');
    await nameField.waitFor();
    assert.equal(await nameField.inputValue(), 'df');
    await nameField.fill(name);
    await nameField.press('Tab'); // the name reaches the kernel when the field is left
    await ui.getByRole('button', { name: 'Open CSV file' }).click();
  } };
}

lab.test('open a CSV file by clicks, filter it and export code, variable and file', async (nb) => {
  await nb.page.setViewportSize({ width: 1400, height: 1000 });
  const cell = await nb.run(SETUP);
  const ui = cell.locator;
  await cell.widget('.tabloom-window');

  // into the folder and back up, then into it again and click the file
  const walk = await openThroughLoader(nb, ui, 'sales.csv', 'sales');
  await cell.screenshot('import-folder');
  assert.match(await ui.locator('.widget-dropdown select option:checked').innerText(), /\/shop$/);
  await clickEntry(walk.list, `${FOLDER}..`, `${FOLDER}shop`);
  await ui.getByText('Please click on a file to select it.').waitFor();
  await clickEntry(walk.list, `${FOLDER}shop`, 'sales.csv');
  await walk.open();

  // the new frame's interface shows its rows, and the frame is a notebook variable
  await ui.locator('.tabloom-grid .lm-DataGrid').waitFor();
  await ui.getByText('4 rows × 2 columns').waitFor();
  assert.equal(await nb.eval('print(sales.shape)'), '(4, 2)');
  await cell.screenshot('import-opened');

  // filter: age > 20
  const search = ui.getByPlaceholder('Search transformations');
  await search.click();
  const items = nb.page.locator('.ts-dropdown:visible .option');
  await items.filter({ hasText: 'Filter rows' }).first().click();
  const side = ui.locator('.tabloom-side-window');
  await side.locator('.tabloom-window-title', { hasText: 'Filter rows' }).waitFor();
  await numberCondition(nb, side, 'age', '>', '20');
  await side.getByRole('button', { name: 'Execute' }).click();
  await ui.getByText('2 rows × 2 columns').waitFor();
  await nb.screenshot('import-filtered');

  // Export > Export code: the import, the read line and the step, and the copy button's confirmation
  const exportMenu = async () => {
    await ui.getByRole('button', { name: 'Export', exact: true }).first().click();
    await side.locator('.tabloom-window-title', { hasText: 'Export options' }).waitFor();
  };
  await exportMenu();
  await nb.screenshot('export-menu');
  await side.getByRole('button', { name: 'Export code' }).click();
  await side.locator('.tabloom-window-title', { hasText: 'Export code' }).waitFor();
  const code = side.locator('.tabloom-code-export textarea');
  await code.waitFor();
  const text = await code.inputValue();
  assert.match(text, /^import pandas as pd\nsales = pd\.read_csv\(r'.*\/shop\/sales\.csv', sep=',', decimal='\.'\)\n/);
  assert.match(text, /sales = sales\.loc\[sales\['age'\] > 20\]$/);
  await clickAndSeeCaption(side.getByRole('button', { name: 'Copy code' }), 'Copied!');
  await nb.screenshot('export-code');

  // Export to variable: the next cell prints it
  await exportMenu();
  await side.getByRole('button', { name: 'Export to variable' }).click();
  await side.locator('.tabloom-window-title', { hasText: 'Export to variable' }).waitFor();
  const variable = side.getByPlaceholder('E.g. df_export');
  await variable.fill('adults');
  await variable.press('Tab');
  await side.getByRole('button', { name: 'Export', exact: true }).click();
  await side.getByText('The data was exported to the variable').waitFor();
  await nb.screenshot('export-variable');
  assert.equal(await nb.eval('print(adults["name"].tolist())'), "['ann', 'cy']");

  // Export to CSV: a file that the loader reads back
  await exportMenu();
  await side.getByRole('button', { name: 'Export to CSV' }).click();
  await side.locator('.tabloom-window-title', { hasText: 'Export to CSV' }).waitFor();
  const path = side.getByPlaceholder('E.g. data.csv or /home/user/data.csv');
  await path.fill('shop/adults.csv');
  await path.press('Tab');
  await side.getByRole('button', { name: 'Export', exact: true }).click();
  await side.getByText('The data was exported to').waitFor();
  await side.getByText('adults.csv').first().waitFor();
  await nb.screenshot('export-csv');

  const again = await nb.run('CSVFileLoader()');
  const second = again.locator;
  await again.widget('.tabloom-window');
  const back = await openThroughLoader(nb, second, 'adults.csv', 'back');
  await back.open();
  await second.getByText('2 rows × 2 columns').waitFor();
  assert.equal(await nb.eval('print(back.equals(adults.reset_index(drop=True)))'), 'True');
  await again.screenshot('import-read-back');
});
