// An interface whose kernel restarted: it says so over itself, where the user looks, and its
// controls take no clicks, keys or focus; running its cell again brings it back. In JupyterLab
// and in Notebook 7.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { openFromSearch, until } from './steps.mjs';

const lab = useLab();

const SHOW = `import pandas as pd
import tabloom as tbm
df = pd.DataFrame({"city": ["Oslo", "Bergen"], "price": [10.5, 7.25]})
tbm.show(df)`;

/**
 * For each control under `root` (a field, a button, a checkbox): whether a click at its middle
 * would reach it, and whether it takes the focus. Each as "text: reached" / "text: focused".
 */
function liveControls(root) {
  const out = [];
  for (const e of root.querySelectorAll('input, button, .widget-button, .ts-control, [tabindex]')) {
    const r = e.getBoundingClientRect();
    if (!r.width || !r.height) continue;
    const text = (e.textContent || e.placeholder || e.className || e.tagName).trim().slice(0, 30);
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (hit && (e.contains(hit) || hit.closest('label')?.contains(e))) out.push(`${text}: reached`);
    e.focus?.();
    if (document.activeElement === e) out.push(`${text}: focused`);
  }
  return out;
}

for (const app of ['lab', 'notebook']) lab.test(`${app}: after a kernel restart the interface says so, its controls do nothing, and its cell brings it back`, async (nb) => {
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator.locator('.tabloom-ui').first();
  const side = await openFromSearch(nb, cell.locator, 'Filter rows');
  await nb.restartKernel();

  const notice = ui.locator('.tabloom-kernel-lost-notice');
  await notice.waitFor();
  const words = await notice.innerText();
  assert.match(words, /kernel has restarted/);
  assert.match(words, /Run its cell again/);
  // the notice stands at the top of the interface, over its content, and in view with it
  await ui.scrollIntoViewIfNeeded();
  const [box, uiBox] = [await notice.boundingBox(), await ui.boundingBox()];
  assert.ok(box.y >= uiBox.y - 0.5 && box.y < uiBox.y + 40, `the notice at the top of the interface: ${box.y} against ${uiBox.y}`);
  assert.ok(await notice.isVisible());
  await cell.screenshot(`kernel-lost-${app}`);

  // the search, the buttons, the grid and the open dialog take no click and no focus
  const live = await ui.evaluate(liveControls);
  assert.deepEqual(live, [], `controls that still work: ${live.join(' | ')}`);
  assert.ok((await side.locator('.widget-button', { hasText: 'Execute' }).count()) === 1, 'the dialog stays in sight');

  // the cell run again draws a working interface in place of the lost one
  await cell.locator.locator('.jp-InputArea-prompt').click();
  await nb.page.keyboard.press('Shift+Enter');
  await until('the interface drawn again', async () =>
    (await cell.locator.locator('.tabloom-kernel-lost-notice').count()) === 0 &&
    (await cell.locator.locator('.tabloom-grid .lm-DataGrid').count()) === 1);
  await nb.waitForKernelIdle();
  await openFromSearch(nb, cell.locator, 'Filter rows');
}, { app });
