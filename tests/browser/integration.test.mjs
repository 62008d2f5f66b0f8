// The notebook integration as a user meets it: after `tbm.enable()` a displayed frame shows
// pandas' table with a toggle row that switches to the interface and back, and a kernel
// started afterwards shows the same without importing tabloom.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';

const lab = useLab();

const FRAME = `import pandas as pd
df = pd.DataFrame({"city": ["Oslo", "Lima", "Pune"], "people": [709, 10_004, 3_124]})
df`;

/** The parts of a displayed frame's output: the static table and the interface's grid. */
function parts(cell) {
  return {
    table: cell.locator.locator('table.dataframe'),
    ui: cell.locator.locator('.tabloom-grid .lm-DataGrid'),
    showUi: cell.locator.getByRole('button', { name: 'Show tabloom UI' }),
    showStatic: cell.locator.getByRole('button', { name: 'Show static HTML' })
  };
}

async function seesInterface(cell) {
  const { table, ui, showStatic } = parts(cell);
  await ui.waitFor();
  await cell.locator.getByText('3 rows × 2 columns').waitFor();
  await showStatic.waitFor();
  await table.waitFor({ state: 'hidden' });
}

async function seesTable(cell) {
  const { table, ui, showUi } = parts(cell);
  await table.waitFor();
  assert.match(await table.innerText(), /Oslo/);
  await showUi.waitFor();
  assert.equal(await ui.isVisible(), false);
}

lab.test('enable: a frame shows its table or the interface, switched by the toggle row; a restarted kernel too', async (nb) => {
  await nb.page.setViewportSize({ width: 1400, height: 1000 });
  const said = await nb.eval('import tabloom as tbm\ntbm.enable()');
  assert.doesNotMatch(said, /for this kernel only/i, said);

  // the interface opens by itself at first
  const cell = await nb.run(FRAME);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  await seesInterface(cell);
  await cell.screenshot('integration-interface');

  // "Show static HTML" brings pandas' table back, and the next display starts with it
  await parts(cell).showStatic.click();
  await seesTable(cell);
  await cell.screenshot('integration-static-table');
  const next = await nb.run(FRAME);
  await next.widget('.tabloom-show-ui-button');
  await seesTable(next);

  // "Show tabloom UI" switches to the interface
  await parts(next).showUi.click();
  await seesInterface(next);

  // a new kernel reads the start-up file: no import of tabloom, the same output
  await nb.eval('marker = 1\nprint("set")');
  await nb.restartKernel();
  assert.equal(await nb.eval('print("marker" in dir())'), 'False');
  const again = await nb.run(FRAME);
  await again.widget('.tabloom-grid .lm-DataGrid');
  await seesInterface(again);
  await again.screenshot('integration-after-restart');
});
