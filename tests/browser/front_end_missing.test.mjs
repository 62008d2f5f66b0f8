// A JupyterLab without tabloom's browser-side module: the interface says what is missing and
// how to install it, and the boxes of the widgets it cannot draw do not stand beside it.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';

const lab = useLab({ labextension: false });

lab.test('without the browser part, tbm.show shows only the notice that says so', async (nb) => {
  const cell = await nb.run(`import pandas as pd
import tabloom as tbm
df = pd.DataFrame({"name": ["ann", "bob"], "age": [31, 17]})
tbm.show(df)`);
  const missing = cell.outputs.locator('.tabloom-front-end-missing');
  await missing.waitFor({ state: 'visible' });
  const text = await missing.innerText();
  assert.match(text, /this page has no browser part of tabloom/);
  assert.match(text, /lists no JupyterLab extension "tabloom"/);
  assert.match(text, /jupyter labextension list/);
  assert.equal(await cell.outputs.locator('.tabloom-front-end-other').isVisible(), false);
  // the widgets of the interface failed to load, and their boxes are hidden
  const errors = cell.outputs.locator('.tabloom-ui .jupyter-widgets-error-widget');
  await errors.first().waitFor({ state: 'attached' });
  for (const box of await errors.all()) assert.equal(await box.isVisible(), false);
  // nor does the rest of the interface, which cannot work without it
  assert.equal(await cell.outputs.getByRole('button', { name: 'History' }).isVisible(), false);
  await cell.screenshot('front-end-missing');
});
