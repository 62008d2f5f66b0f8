// Captions and inputs that must stay whole: the main window beside an open side window, the
// dialogs whose rows share the side window's width (rename, both group-bys), a text recipe's
// checkbox, a long label in a choice box, and the titles of the pair view's tabs.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, chooseAndClose, openFromSearch } from './steps.mjs';

const lab = useLab();

const LONG = 'a_really_long_column_label_that_goes_on_and_on_and_on';

const SHOW = `import pandas as pd
import tabloom as tbm
df = pd.DataFrame({"city": ["Oslo"], "price": [10.5], "${LONG}": [1]})
tbm.show(df)`;

/**
 * The visible captions under `root` whose text does not fit their box (cut, with or without
 * an ellipsis), and the visible controls that run past the right edge of `edge` (a selector
 * of an ancestor, or none): each as "what: text".
 */
function problems(root, edgeSelector) {
  // a choice box parks its search input out of sight, see-through, while it is not typed in
  const shown = (e) => {
    const r = e.getBoundingClientRect();
    const style = getComputedStyle(e);
    return r.width > 0 && r.height > 0 && style.visibility !== 'hidden' && style.opacity !== '0';
  };
  const out = [];
  const captions = root.querySelectorAll(
    [
      '.widget-button',
      '.widget-html-content',
      '.widget-label:not(:empty)',
      '.widget-label-basic span',
      '.tabloom-window-title',
      '.tabloom-select-item-text',
      '.ts-control > input[placeholder]',
      '.lm-TabBar-tabLabel'
    ].join(',')
  );
  for (const e of captions) {
    if (!shown(e)) continue;
    if (e.tagName === 'INPUT') {
      // an input shows its placeholder only while empty, a choice box only while nothing is chosen
      if (e.value || !e.placeholder || e.closest('.has-items')) continue;
      const probe = document.createElement('span');
      probe.style.cssText = `position:absolute;visibility:hidden;white-space:pre;font:${getComputedStyle(e).font}`;
      probe.textContent = e.placeholder;
      document.body.appendChild(probe);
      const needed = probe.getBoundingClientRect().width;
      probe.remove();
      if (needed > e.clientWidth + 1) out.push(`placeholder cut: ${e.placeholder}`);
    } else if (e.scrollWidth > e.clientWidth + 1) {
      out.push(`cut: ${e.textContent.trim()}`);
    }
  }
  const edge = edgeSelector ? root.closest(edgeSelector) ?? root.querySelector(edgeSelector) : null;
  if (edge) {
    const style = getComputedStyle(edge);
    const box = edge.getBoundingClientRect();
    const left = box.left + parseFloat(style.paddingLeft) + parseFloat(style.borderLeftWidth);
    const right = box.right - parseFloat(style.paddingRight) - parseFloat(style.borderRightWidth);
    for (const e of edge.querySelectorAll('.ts-control, input, .widget-button')) {
      const r = e.getBoundingClientRect();
      if (shown(e) && (r.right > right + 0.5 || r.left < left - 0.5)) {
        out.push(`past the edge: ${e.className || e.type || e.tagName} ${(e.textContent || e.placeholder || e.value || '').trim()}`);
      }
    }
  }
  return out;
}

/** Asserts that nothing under `locator` is cut or runs past the side window's edge. */
async function assertWhole(locator, what) {
  const found = await locator.evaluate(problems, '.tabloom-side-window');
  assert.deepEqual(found, [], `${what}: ${found.join(' | ')}`);
}

lab.test('beside an open side window no caption of the main window or its dialog is cut', async (nb) => {
  await nb.page.setViewportSize({ width: 1280, height: 1000 });
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('1 row × 3 columns - preview').waitFor();
  const main = ui.locator('.tabloom-main-column');

  // the default group-by: a function and a column chosen in one calculation row
  let side = await openFromSearch(nb, ui, 'Group by and aggregate (default)', 'Aggregate/Group by');
  const multi = side.locator('.tabloom-multiselect .ts-control');
  await chooseAndClose(nb, multi.nth(0), 'city');
  await chooseAndClose(nb, multi.nth(1), 'Count (excl. missings)');
  await chooseAndClose(nb, multi.nth(1), 'Mean/Average');
  await chooseAndClose(nb, multi.nth(2), 'price');
  await nb.screenshot('layout-groupby');
  await assertWhole(main, 'main window');
  await assertWhole(side, 'default group-by');

  // a long column label: cut with an ellipsis inside its item, its remove button in reach
  await chooseAndClose(nb, multi.nth(2), LONG);
  const item = multi.nth(2).locator('.item', { hasText: LONG });
  const text = item.locator('.tabloom-select-item-text');
  assert.equal(await text.evaluate((e) => getComputedStyle(e).textOverflow), 'ellipsis');
  const remove = item.locator('.remove');
  const [control, button] = [await multi.nth(2).boundingBox(), await remove.boundingBox()];
  assert.ok(button.x + button.width <= control.x + control.width, 'the remove button lies inside the box');
  await nb.screenshot('layout-groupby-long-label');
  await remove.click();
  await until('the long label removed', async () => (await item.count()) === 0);

  // the group-by with renaming and the rename rows share the width the same way
  side = await openFromSearch(nb, ui, 'Group by and aggregate (with renaming)');
  await chooseAndClose(nb, side.locator('.tabloom-singleselect .ts-control').first(), 'Count (excl. missings)');
  await nb.screenshot('layout-groupby-renaming');
  await assertWhole(side, 'group-by with renaming');
  side = await openFromSearch(nb, ui, 'Rename columns', 'Rename column(s)');
  await side.locator('input.tabloom-text-input').first().waitFor();
  await nb.screenshot('layout-rename');
  await assertWhole(side, 'rename');
  // a text recipe with a checkbox
  side = await openFromSearch(nb, ui, 'Split text column', 'Split string');
  await side.getByText('Use regular expression in Separator').waitFor();
  await assertWhole(side, 'split string');
  await assertWhole(main, 'main window');
});

lab.test('the titles of the pair view tabs are whole', async (nb) => {
  await nb.page.setViewportSize({ width: 1280, height: 1000 });
  const cell = await nb.run(`import pandas as pd
import tabloom as tbm
d = pd.DataFrame({"Age": [22.0, 38.0, 26.0, 35.0, 54.0, 2.0, 27.0, 14.0], "Survived": [0, 1, 1, 1, 0, 0, 1, 1]})
tbm.plot(d, 'Age', 'Survived')`);
  const tab = cell.locator.locator('.lm-TabBar-tab', { hasText: 'Predictive Power Plot' });
  await tab.waitFor();
  await cell.screenshot('layout-pair-tabs');
  const found = await cell.locator.evaluate(problems, null);
  assert.deepEqual(found, [], found.join(' | '));
});
