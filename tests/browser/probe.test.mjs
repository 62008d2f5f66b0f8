// The module "tabloom" loads in JupyterLab, renders a widget of its own, and a message from
// the view reaches the kernel.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';

const lab = useLab();

lab.test('probe widget renders and its ping reaches the kernel', async (nb) => {
  const cell = await nb.run(
    'from tabloom._toolkit_check import Probe\np = Probe(value="hello from the kernel")\np'
  );
  const view = await cell.widget('.tabloom-probe');
  assert.equal(await view.locator('.tabloom-probe-value').innerText(), 'hello from the kernel');
  await cell.screenshot('probe-rendered');

  await view.getByRole('button', { name: 'Ping' }).click();
  assert.equal(await nb.eval('print(p.count)'), '1');

  // Kernel to view: a changed trait shows up in the rendered view.
  await nb.eval('p.value = "changed"');
  await view.locator('.tabloom-probe-value', { hasText: 'changed' }).waitFor();
});
