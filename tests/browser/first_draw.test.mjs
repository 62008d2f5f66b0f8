// A new interface's first draw: the grid shows rows, the search ranks what it finds (a name
// starting with the typed words, then a name containing them, then a description) and Enter
// picks the first; a step opens in the side window with its header; closing it gives the
// focus back to the main window once it is drawn again; the history opens; Enter right after
// typing picks from what was typed.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until } from './steps.mjs';

const lab = useLab();

const SHOW = `import pandas as pd
import tabloom as tbm
df = pd.DataFrame({"name": ["ann", "bob", "cy", "dee"], "age": [31, 17, 45, 12], "city": ["Rome", "Oslo", "Rome", "Lima"]})
tbm.show(df)`;

// The grid's content canvas shows text in its first body rows (below two header lines).
const ROWS_DRAWN = () => {
  const canvas = document.querySelector('.tabloom-grid .lm-DataGrid-viewport canvas');
  if (!canvas || canvas.clientWidth < 120 || canvas.clientHeight < 44 + 72) {
    return false;
  }
  const ratio = canvas.width / canvas.clientWidth || 1;
  const data = canvas.getContext('2d').getImageData(40 * ratio, 44 * ratio, 80 * ratio, 72 * ratio).data;
  let ink = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3] > 0 && data[i] + data[i + 1] + data[i + 2] < 300) {
      ink++;
    }
  }
  return ink > 20;
};

// typed text -> the first entry listed
const RANKING = [
  ['filter', 'Filter rows'],
  ['drop', 'Drop missing values'], // starts with the words, above "Select or drop columns"
  ['name', 'Clean column names'], // the name holds it, above an earlier description
  ['impute', 'Find and replace missing values'] // found by its description
];

lab.test('the first draw holds rows, and the search, a step, the focus and the history answer', async (nb) => {
  await nb.page.setViewportSize({ width: 1400, height: 1000 });
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('4 rows × 3 columns').waitFor();
  await until('rows drawn in the grid', () => nb.page.evaluate(ROWS_DRAWN));
  await cell.screenshot('first-draw');

  const search = ui.getByPlaceholder('Search transformations');
  const firstLabel = nb.page.locator('.ts-dropdown:visible .option .tabloom-select-label').first();
  await search.click();
  for (const [typed, first] of RANKING) {
    await search.fill(typed);
    await until(`"${first}" first for "${typed}"`, async () => (await firstLabel.innerText().catch(() => '')) === first);
  }
  await nb.screenshot('first-draw-search-ranked');

  // Enter picks the first entry; the step opens in the side window, its header drawn
  await search.fill('drop');
  await until('"Drop missing values" first', async () => (await firstLabel.innerText().catch(() => '')) === 'Drop missing values');
  await nb.page.keyboard.press('Enter');
  const side = ui.locator('.tabloom-side-window');
  await side.locator('.tabloom-window-title', { hasText: 'Drop missing values' }).waitFor();
  await side.getByRole('button', { name: 'Execute' }).waitFor();
  assert.equal(await search.inputValue(), '');
  await nb.screenshot('first-draw-step');

  // closed, the side window hands the focus back to the main window once that is drawn
  await side.locator('.tabloom-window-close-button').click();
  await ui.locator('.tabloom-side-window.tabloom-hidden').waitFor({ state: 'attached' });
  await until('the focus back in the main window', () =>
    ui.locator('.tabloom-carettarget').evaluate((el) => el === document.activeElement)
  );

  // the history opens in the side window with its buttons
  await ui.getByRole('button', { name: 'History' }).click();
  await side.locator('.tabloom-window-title', { hasText: 'Transformations history' }).waitFor();
  await side.getByRole('button', { name: 'Undo last step' }).waitFor();
  await nb.screenshot('first-draw-history');

  // Enter typed right after the words picks the first entry of those words (the list is
  // refreshed a moment after the last keystroke), not the first of the empty search
  await search.click();
  await nb.page.keyboard.type('filter');
  await nb.page.keyboard.press('Enter');
  const picked = side.locator('.tabloom-window-title', { hasText: /^(Filter rows|Select or drop columns)$/ }).first();
  await picked.waitFor();
  assert.equal(await picked.innerText(), 'Filter rows');
});
