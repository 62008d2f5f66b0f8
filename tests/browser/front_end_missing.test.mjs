// JupyterLabs without a part of the front end tabloom needs: the page says what is missing and
// how to install it, in place of the interface it cannot draw.
//   - without tabloom's browser-side module: the interface's notice, and the boxes of the widgets
//     it cannot draw do not stand beside it;
//   - without ipywidgets' (the notebook widget front end), no widget draws at all: the output
//     shows the words its display carries beside the widget view, not the box's repr.
import assert from 'node:assert/strict';
import { describe } from 'node:test';

import { useLab } from './harness.mjs';

const SHOW = `import pandas as pd
import tabloom as tbm
df = pd.DataFrame({"name": ["ann", "bob"], "age": [31, 17]})
tbm.show(df)`;

describe('a JupyterLab without tabloom\'s browser part', () => {
  const lab = useLab({ labextension: false });

  lab.test('without the browser part, tbm.show shows only the notice that says so', async (nb) => {
    const cell = await nb.run(SHOW);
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
    // the words for a page without any widget front end stay out of a page that has one
    assert.equal(await cell.outputs.locator('.tabloom-widget-front-end-missing').count(), 0);
    await cell.screenshot('front-end-missing');
  });
});

describe('a JupyterLab without the notebook widget front end', () => {
  const lab = useLab({ widgetManager: false });

  lab.test('without the widget front end, tbm.show shows words that say so, not a repr', async (nb) => {
    const cell = await nb.run(SHOW);
    const missing = cell.outputs.locator('.tabloom-widget-front-end-missing');
    await missing.waitFor({ state: 'visible' });
    const text = await missing.innerText();
    assert.match(text, /this page cannot show the interface, because it has no notebook widget front end/);
    assert.match(text, /jupyterlab_widgets/);
    assert.match(text, /jupyter labextension list/);
    assert.match(text, /@jupyter-widgets\/jupyterlab-manager/);
    const output = await cell.outputs.innerText();
    assert.doesNotMatch(output, /VBox\(|HTML\(/);
    await cell.screenshot('widget-front-end-missing');
  });
});
