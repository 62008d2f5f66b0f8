// Typed fields and Execute: whichever way the last field was left (Tab, Enter, a click
// elsewhere), Execute runs what the dialog shows at the moment of the click, and the notice
// it leaves answers those inputs.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';

import { useLab } from './harness.mjs';
import { until, choose, chooseAndClose, openFromSearch } from './steps.mjs';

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

/** Code that finds the one dialog of class `cls` (`dialog`), imported from `module`. */
const dialogOf = (module, cls) => `import gc
from ${module} import ${cls}
(dialog,) = [o for o in gc.get_objects() if isinstance(o, ${cls})]`;
const BULK = dialogOf('tabloom.step_addons', 'MassRetype');
const CASTER = dialogOf('tabloom.transformations.type_caster', 'TypeCaster');

/**
 * Holds the kernel from the next change of the text field `field` (a Python expression of the
 * dialog that `dialog` finds) until the returned function is called. Meanwhile the widget
 * library holds back the rest of the typing (it sends a model's next update once the kernel has
 * answered the one before), as it does behind a kernel that is busy while the user types.
 */
async function holdKernelAtNextKey(nb, dialog, field) {
  const gate = await nb.eval(`import os, tempfile, time
${dialog}
_field = ${field}._input
_gate = os.path.join(tempfile.gettempdir(), 'tabloom-gate-%d-%d' % (os.getpid(), time.monotonic_ns()))
def _hold(change):
    _field.unobserve(_hold, 'value')
    # (a failed test lets go some time after)
    end = time.monotonic() + 120
    while not os.path.exists(_gate) and time.monotonic() < end:
        time.sleep(0.05)
    if os.path.exists(_gate):
        os.remove(_gate)
_field.observe(_hold, 'value')
print(_gate)`);
  return () => writeFileSync(gate, '');
}

/** Prints `expression` of the dialog that `dialog` finds. */
const ofDialog = (nb, dialog, expression) => nb.eval(`${dialog}\nprint(${expression})`);

/** Waits until the field `locator` is drawn anew: the element it stood for before has gone. */
async function drawnAnew(locator, change) {
  const old = await locator.elementHandle();
  await change();
  await until('the field drawn anew', async () => !(await old.evaluate((e) => e.isConnected)));
}

/** Waits until the bulk dialog's columns are `columns` (a Python literal). */
const columnsChosen = (nb, columns) =>
  until(`the columns ${columns}`, async () => (await ofDialog(nb, BULK, `dialog.columns_input.value == ${columns}`)) === 'True');

lab.test('bulk change data types: the typed format is the one the new columns get, however the field was left', async (nb) => {
  const { cell, ui } = await openInterface(
    nb,
    'df = pd.DataFrame({"n": [2020, 2021], "a": ["2020", "2021"], "b": ["2019", "2022"]})',
    '2 rows × 3 columns'
  );
  const side = await openFromSearch(nb, ui, 'Bulk change data types', 'Bulk change data types');
  const columns = side.locator('.tabloom-multiselect .ts-control').first();
  const removeButton = (label) =>
    columns
      .locator('.item')
      .filter({ has: nb.page.locator('.tabloom-select-item-text', { hasText: new RegExp(`^${label}$`) }) })
      .locator('.remove');
  const format = side.getByPlaceholder('Format string (optional)');
  const FORMAT = 'dialog.dtype_selector.option_section.string_format_text';
  const NOTICE = 'getattr(dialog.dtype_selector, "choice_notice", None)';
  await chooseAndClose(nb, columns, 'a');
  await chooseAndClose(nb, columns, 'b');
  await columnsChosen(nb, "['a', 'b']");
  await choose(nb, side.locator('.tabloom-singleselect .ts-control').first(), 'Datetime');
  await format.waitFor();

  // [how the field is left, the typed format, the column added first, the column removed at
  //  once, the columns left, the notice]
  const cases = [
    ['Tab', '%Y', null, 'b', "['a']", null],
    // the remove button keeps the focus in the field: the field is never left
    [null, '%m', 'b', 'b', "['a']", null],
    // numbers take a unit, not a format
    [null, '%d', 'n', 'a', "['n']", 'The format %d does not apply to column n (int64) and is left out.']
  ];
  for (const [leave, typed, added, removed, left, notice] of cases) {
    const what = `the format ${typed} ${leave ? `left by ${leave}` : 'in the field'}`;
    if (added) {
      await drawnAnew(format, () => chooseAndClose(nb, columns, added));
      await columnsChosen(nb, `['a', '${added}']`);
    }
    await drawnAnew(format, async () => {
      const letGo = await holdKernelAtNextKey(nb, BULK, FORMAT);
      try {
        await retype(nb, format, typed);
        if (leave) await nb.page.keyboard.press(leave);
        await removeButton(removed).click();
      } finally {
        letGo();
      }
    });
    await columnsChosen(nb, left);
    if (notice) {
      await side.getByText(notice).first().waitFor();
      assert.match(await ofDialog(nb, BULK, `${NOTICE}.value`), new RegExp(`The format <b>${typed}</b> does not apply`), what);
    } else {
      assert.equal(await ofDialog(nb, BULK, `${FORMAT}.value`), typed, what);
      assert.equal(await ofDialog(nb, BULK, `${NOTICE} is None`), 'True', what);
      await until(`${what} shown`, async () => (await format.inputValue()) === typed);
    }
  }
  await cell.screenshot('typed-fields-bulk-format-notice');

  // Execute at once after Tab runs with the typed format
  await chooseAndClose(nb, columns, 'b');
  await columnsChosen(nb, "['n', 'b']");
  await drawnAnew(format, () => removeButton('n').click());
  await columnsChosen(nb, "['b']");
  const letGo = await holdKernelAtNextKey(nb, BULK, FORMAT);
  try {
    await retype(nb, format, '%Y');
    await nb.page.keyboard.press('Tab');
    await clickWhereShown(nb, side.locator('.tabloom-window-content button.tabloom-button-primary'));
  } finally {
    letGo();
  }
  await until('the step of the typed format', async () => /format='%Y'/.test(await nb.eval(RECORDED)));
  assert.match(await nb.eval(RECORDED), /\['b'\]/);
});

lab.test('change column data type: a format and a column name typed, then Tab and at once another column or Execute', async (nb) => {
  const { cell, ui } = await openInterface(
    nb,
    'df = pd.DataFrame({"a": ["2020", "2021"], "b": ["2019", "2022"]})',
    '2 rows × 2 columns'
  );
  const side = await openFromSearch(nb, ui, 'Change column data type', 'Change data type');
  const selects = side.locator('.tabloom-singleselect .ts-control');
  const format = side.getByPlaceholder('Format string (optional)');
  const FORMAT = 'dialog.dtype_selector.option_section.string_format_text';
  await choose(nb, selects.nth(1), 'Datetime');
  await format.waitFor();

  await drawnAnew(format, async () => {
    const letGo = await holdKernelAtNextKey(nb, CASTER, FORMAT);
    try {
      await retype(nb, format, '%Y');
      await nb.page.keyboard.press('Tab');
      await choose(nb, selects.nth(0), 'b');
    } finally {
      letGo();
    }
  });
  await until('the column b chosen', async () => (await ofDialog(nb, CASTER, 'dialog.column')) === 'b');
  assert.equal(await ofDialog(nb, CASTER, `${FORMAT}.value`), '%Y');
  await until('the format shown for column b', async () => (await format.inputValue()) === '%Y');

  const letGo = await holdKernelAtNextKey(nb, CASTER, 'dialog.new_column_name_input');
  try {
    await retype(nb, side.getByPlaceholder('New column name'), 'year');
    await nb.page.keyboard.press('Tab');
    await clickWhereShown(nb, side.locator('.tabloom-window-content button.tabloom-button-primary'));
  } finally {
    letGo();
  }
  await until('the step of the typed name', async () => /\['year'\]/.test(await nb.eval(RECORDED)));
  assert.match(await nb.eval(RECORDED), /\['year'\] = pd\.to_datetime\(\S+\['b'\], .*format='%Y'\)/);
  await cell.screenshot('typed-fields-caster-done');
});
