// Typed fields and Execute: whichever way the last field was left (Tab, Enter, a click
// elsewhere), Execute runs what the dialog shows at the moment of the click, and the notice
// it leaves answers those inputs.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, choose, openFromSearch } from './steps.mjs';

const lab = useLab();

/** Code printing `expression` of the interface's frame keeper (`keeper`). */
const OF_KEEPER = (expression) => `import gc
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
print(${expression})`;

const RECORDED = OF_KEEPER('[t.result["code"] for t in keeper.transformations]');

// dates that repeat across symbols, as in a frame of stock prices
const STOCKS = `df = pd.DataFrame({"symbol": ["A", "B"] * 4,
                   "date": pd.to_datetime(["2020-01-01"] * 2 + ["2021-01-01"] * 2 + ["2022-01-01"] * 2 + ["2023-01-01"] * 2),
                   "price": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0]})`;

async function openInterface(nb, setup, shape) {
  await nb.page.setViewportSize({ width: 1400, height: 1100 });
  const cell = await nb.run(`import pandas as pd\nimport tabloom as tbm\n${setup}\ntbm.show(df)`);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText(shape).waitFor();
  return { cell, ui };
}

/** A user's click: wherever the element is drawn, on whatever lies on top of it there. */
async function clickWhereShown(nb, locator) {
  await locator.waitFor({ state: 'visible' });
  const box = await locator.boundingBox();
  await nb.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

/** Types `text` in place of the field's text, with the keyboard, as a user would. */
async function retype(nb, field, text) {
  await field.click();
  await nb.page.keyboard.press('Control+A');
  await nb.page.keyboard.type(text);
}

const notice = (side) => side.locator('.tabloom-error-modal:not(.tabloom-hidden)');

lab.test('change datetime frequency: the amount left by Tab, a click or Enter, then Execute', async (nb) => {
  const { cell, ui } = await openInterface(nb, STOCKS, '8 rows × 3 columns');
  const side = await openFromSearch(nb, ui, 'Change datetime frequency', 'Change datetime frequency', {
    prefix: true
  });
  const amount = side.getByPlaceholder('Amount of frequency');
  const selects = side.locator('.tabloom-singleselect .ts-control');
  const button = side.locator('.tabloom-window-content button.tabloom-button-primary');

  // the defaults fill by day, and the dates repeat
  await clickWhereShown(nb, button);
  await notice(side).getByText('contains duplicate values').waitFor();

  // an amount left by Tab gets its own notice, not the one before
  await retype(nb, amount, '0');
  await nb.page.keyboard.press('Tab');
  await clickWhereShown(nb, button);
  await notice(side).getByText('is no positive whole number').waitFor();
  await cell.screenshot('typed-fields-resample-amount-notice');

  // Tab: the step runs with the choices shown
  await choose(nb, selects.nth(1), 'Year(s) (start)');
  await choose(nb, selects.nth(2), 'Mean/Average (AGG)');
  await retype(nb, amount, '2');
  await nb.page.keyboard.press('Tab');
  await cell.screenshot('typed-fields-resample-tab');
  await clickWhereShown(nb, button);
  await until('the step of the amount left by Tab', async () => /'2YS'/.test(await nb.eval(RECORDED)));
  await notice(side).waitFor({ state: 'hidden' });
  assert.match(await nb.eval(RECORDED), /\.resample\('2YS'\)\.mean\(numeric_only=True\)/);
  await side.locator('.tabloom-select-item-text', { hasText: 'Year(s) (start)' }).waitFor();

  // a click elsewhere in the dialog
  await retype(nb, amount, '3');
  await side.getByText('to new frequency').click();
  await clickWhereShown(nb, button);
  await until('the step of the amount left by a click', async () => /'3YS'/.test(await nb.eval(RECORDED)));

  // Enter runs the step itself; Execute after it runs the same again
  await retype(nb, amount, '4');
  await nb.page.keyboard.press('Enter');
  await until('the step of the amount left by Enter', async () => /'4YS'/.test(await nb.eval(RECORDED)));
  await clickWhereShown(nb, button);
  await nb.waitForKernelIdle();
  const recorded = await nb.eval(RECORDED);
  assert.match(recorded, /\.resample\('4YS'\)\.mean\(numeric_only=True\)/);
  // the dialog updates its one step each time
  assert.equal(await nb.eval(OF_KEEPER('len(keeper.transformations)')), '1');
  assert.equal(await notice(side).count(), 0);
  await cell.screenshot('typed-fields-resample-done');
});
