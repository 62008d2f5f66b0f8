// Captions and inputs that must stay whole: the main window beside an open side window, the
// dialogs whose rows share the side window's width (rename, both group-bys, the row filter), a
// text recipe's checkbox, a long label in a choice box, the titles of the pair view's tabs and
// the pair view's figure, and the rows of the plot creator. Each at the usual width and in a
// narrow notebook: a 1024 px window with the file browser open leaves the notebook about 600 px,
// too little for the side window beside the main window, so that it stands above it; the plot
// creator in an 800 px window. The grid beside the side window and in a 700 px window, and a
// notice that names a very long label.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until, choose, chooseAndClose, openFromSearch } from './steps.mjs';
import { addProperty, control, exactly, openPlotCreator, row } from './plot_creator_steps.mjs';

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

/**
 * The visible controls under `root` that something else covers (a click at their middle would
 * land elsewhere) or that stand past `root`'s right edge, each as "what: text". Controls of the
 * grid are left out (the grid scrolls its cells under its own headers).
 */
function covered(root) {
  const out = [];
  const edge = root.getBoundingClientRect().right;
  // the notebook's scrolling box, scrolled up and down only: a box of the interface scrolled
  // sideways would bring a control out from under what covers it, which the user does not see
  let scroller = root.parentElement;
  while (scroller && !(scroller.scrollHeight > scroller.clientHeight && /auto|scroll/.test(getComputedStyle(scroller).overflowY))) {
    scroller = scroller.parentElement;
  }
  const controls = root.querySelectorAll('.widget-button, input[type="checkbox"], .ts-control, input.tabloom-text-input');
  for (const e of controls) {
    const style = getComputedStyle(e);
    if (e.closest('.tabloom-grid') || style.visibility === 'hidden' || !e.getClientRects().length) continue;
    if (scroller) {
      const [r, view] = [e.getBoundingClientRect(), scroller.getBoundingClientRect()];
      if (r.top < view.top || r.bottom > view.bottom) scroller.scrollTop += r.top - view.top - view.height / 3;
    }
    const r = e.getBoundingClientRect();
    const text = (e.closest('label')?.textContent || e.textContent || e.placeholder || e.value || '').trim();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (!hit || !(e.contains(hit) || hit.contains(e) || hit.closest('label')?.contains(e))) {
      out.push(`covered: ${e.className || e.type} ${text} (by ${hit?.className || hit?.tagName})`);
    } else if (r.right > edge + 0.5) {
      out.push(`past the edge: ${e.className || e.type} ${text}`);
    }
  }
  return out;
}

/**
 * Adds the option `label` to the choices of the multiselect `control`. The click goes to the
 * control's free room at its lower right, where its search input stands: in a narrow dialog a
 * chosen item can take the control's middle, and a click on it only marks that item.
 */
async function addChoice(nb, control, label) {
  const box = await control.boundingBox();
  await control.click({ position: { x: box.width - 6, y: box.height - 6 } });
  const dropdown = nb.page.locator('.tabloom-select-dropdown:visible');
  if (!(await dropdown.count())) {
    await control.locator('input').focus();
    await nb.page.keyboard.press('ArrowDown');
  }
  await nb.page.keyboard.type(label);
  const option = dropdown.locator('.option').filter({ hasText: exactly(label) }).first();
  await option.waitFor({ state: 'visible' });
  await option.click();
  await nb.page.keyboard.press('Escape');
  await control.locator('.item', { hasText: label }).first().waitFor();
}

/** The notebook sizes the tests run at: the window's width, the width of a cell's output. */
const SIZES = [
  { name: 'usual', width: 1280, output: [800, 1000] },
  { name: 'narrow', width: 1024, output: [560, 700] }
];

/** Sets the window's width and checks that a cell's output area has the width the case wants. */
async function useSize(nb, cell, size) {
  await nb.page.setViewportSize({ width: size.width, height: 1000 });
  const width = await cell.locator.locator('.jp-OutputArea-output').first().evaluate((e) => e.clientWidth);
  const [low, high] = size.output;
  assert.ok(width >= low && width <= high, `${size.name}: the output area is ${width} px wide, not ${low} to ${high} (the file browser should be open)`);
}

for (const size of SIZES) lab.test(`${size.name} notebook: beside an open side window no caption of the main window or its dialog is cut or covered`, async (nb) => {
  await nb.page.setViewportSize({ width: size.width, height: 1000 });
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  await useSize(nb, cell, size);
  const ui = cell.locator;
  await ui.getByText('1 row × 3 columns - preview').waitFor();
  const main = ui.locator('.tabloom-main-column');

  // the default group-by: a function and a column chosen in one calculation row
  let side = await openFromSearch(nb, ui, 'Group by and aggregate (default)', 'Aggregate/Group by');
  const multi = side.locator('.tabloom-multiselect .ts-control');
  await addChoice(nb, multi.nth(0), 'city');
  await addChoice(nb, multi.nth(1), 'Count (excl. missings)');
  await addChoice(nb, multi.nth(1), 'Mean/Average');
  await addChoice(nb, multi.nth(2), 'price');
  await nb.screenshot(`layout-${size.name}-groupby`);
  await assertWhole(main, 'main window');
  // the side window leaves every control of the main window in reach, "Live Code Export" too
  const notCovered = await main.evaluate(covered);
  assert.deepEqual(notCovered, [], `main window: ${notCovered.join(' | ')}`);
  await ui.getByRole('checkbox', { name: 'Live Code Export' }).click({ trial: true });
  await assertWhole(side, 'default group-by');

  // a long column label: cut with an ellipsis inside its item, its remove button in reach
  await addChoice(nb, multi.nth(2), LONG);
  const item = multi.nth(2).locator('.item', { hasText: LONG });
  const text = item.locator('.tabloom-select-item-text');
  assert.equal(await text.evaluate((e) => getComputedStyle(e).textOverflow), 'ellipsis');
  const remove = item.locator('.remove');
  const [control, button] = [await multi.nth(2).boundingBox(), await remove.boundingBox()];
  assert.ok(button.x + button.width <= control.x + control.width, 'the remove button lies inside the box');
  await nb.screenshot(`layout-${size.name}-groupby-long-label`);
  await remove.click();
  await until('the long label removed', async () => (await item.count()) === 0);

  // the group-by with renaming and the rename rows share the width the same way
  side = await openFromSearch(nb, ui, 'Group by and aggregate (with renaming)');
  await chooseAndClose(nb, side.locator('.tabloom-singleselect .ts-control').first(), 'Count (excl. missings)');
  await nb.screenshot(`layout-${size.name}-groupby-renaming`);
  await assertWhole(side, 'group-by with renaming');
  side = await openFromSearch(nb, ui, 'Rename columns', 'Rename column(s)');
  await side.locator('input.tabloom-text-input').first().waitFor();
  await nb.screenshot(`layout-${size.name}-rename`);
  await assertWhole(side, 'rename');
  // a text recipe with a checkbox
  side = await openFromSearch(nb, ui, 'Split text column', 'Split string');
  await side.getByText('Use regular expression in Separator').waitFor();
  await assertWhole(side, 'split string');
  await assertWhole(main, 'main window');

  // the row filter: a condition's value field keeps a usable width, on a line of its own
  // where the column and the condition leave too little room beside them
  side = await openFromSearch(nb, ui, 'Filter rows');
  await choose(nb, side.locator('.tabloom-condition-outlet .tabloom-singleselect .ts-control').first(), 'price');
  await nb.page.keyboard.press('Escape');
  await until('the conditions of a number column', async () =>
    (await side.locator('.tabloom-condition-outlet .tabloom-singleselect .ts-control').nth(1).innerText()).trim() === '<');
  const value = side.getByPlaceholder('Value');
  await value.waitFor();
  await nb.screenshot(`layout-${size.name}-filter`);
  const [field, dialog] = [await value.boundingBox(), await side.locator('.tabloom-window-content').boundingBox()];
  assert.ok(field.width >= 120, `the value field is ${field.width} px wide`);
  assert.ok(field.x + field.width <= dialog.x + dialog.width + 0.5, 'the value field lies inside the side window');
  await assertWhole(side, 'filter rows');
  const reachable = await main.evaluate(covered);
  assert.deepEqual(reachable, [], `main window beside the filter: ${reachable.join(' | ')}`);
});

for (const size of SIZES) lab.test(`${size.name} notebook: the titles of the pair view tabs are whole and its figure fits its box`, async (nb) => {
  await nb.page.setViewportSize({ width: size.width, height: 1000 });
  const cell = await nb.run(`import pandas as pd
import tabloom as tbm
d = pd.DataFrame({"Age": [22.0, 38.0, 26.0, 35.0, 54.0, 2.0, 27.0, 14.0], "Survived": [0, 1, 1, 1, 0, 0, 1, 1]})
tbm.plot(d, 'Age', 'Survived')`);
  const tab = cell.locator.locator('.lm-TabBar-tab', { hasText: 'Predictive Power Plot' });
  await tab.waitFor();
  await useSize(nb, cell, size);
  // the first tab's figure: a heatmap with the histograms of both columns above and beside it
  const figure = cell.locator.locator('.js-plotly-plot:visible').first();
  await figure.locator('.main-svg').first().waitFor();
  await until('the figure at the width of its box', async () => (await figure.evaluate(fitsItsBox)) === '');
  await cell.screenshot(`layout-${size.name}-pair-tabs`);
  const found = await cell.locator.evaluate(problems, null);
  assert.deepEqual(found, [], found.join(' | '));
  const subplots = await figure.evaluate((plot) =>
    [...plot.querySelectorAll('.subplot')].map((g) => `${[...g.classList].join('.')}:${g.querySelectorAll('.barlayer .point').length}`));
  assert.ok(subplots.some((t) => /x3y3:[1-9]/.test(t)), `the histogram beside the heatmap is drawn: ${subplots.join(', ')}`);
  // the window made narrower or wider: the figure takes the new width of its box
  const other = SIZES.find((s) => s !== size);
  const before = (await figure.boundingBox()).width;
  await nb.page.setViewportSize({ width: other.width, height: 1000 });
  await until(`the figure at the new width of its box in the ${other.name} notebook`, async () =>
    Math.abs((await figure.boundingBox()).width - before) > 100 && (await figure.evaluate(fitsItsBox)) === '');
});

// A numeric column's summary: the histogram beside its statistics where the output has room for
// both, above them in the narrow notebook; its figure at the width of its box, every bar inside it.
for (const size of SIZES) lab.test(`${size.name} notebook: the column summary's histogram fits its box, every bin in sight`, async (nb) => {
  await nb.page.setViewportSize({ width: size.width, height: 1000 });
  const cell = await nb.run(`import numpy as np, pandas as pd
import tabloom as tbm
rng = np.random.default_rng(0)
cars = pd.DataFrame({"Horsepower": np.r_[rng.normal(104, 38, 400).clip(46, 220).round(), [225, 230, 230, 230]]})
tbm.plot(cars, 'Horsepower')`);
  const figure = cell.locator.locator('.tabloom-numeric-histogram .js-plotly-plot').first();
  await figure.locator('.barlayer .point').first().waitFor({ state: 'attached' });
  await useSize(nb, cell, size);
  await until('the histogram at the width of its box', async () => (await figure.evaluate(fitsItsBox)) === '');
  await cell.screenshot(`layout-${size.name}-column-summary-histogram`);
  const bars = await figure.evaluate((plot) => {
    const clip = plot.querySelector('.main-svg').getBoundingClientRect();
    const points = [...plot.querySelectorAll('.barlayer .point path')].map((p) => p.getBoundingClientRect()).filter((r) => r.height > 0);
    return { count: points.length, outside: points.filter((r) => r.right > clip.right + 0.5 || r.left < clip.left - 0.5).length };
  });
  // the bins from 46 to 230 in tens: the last one, of the four largest values, among them
  assert.ok(bars.count >= 19 && bars.outside === 0, `bars drawn: ${JSON.stringify(bars)}`);
  const [histogram, tables] = await Promise.all([
    cell.locator.locator('.tabloom-numeric-histogram').first().boundingBox(),
    cell.locator.locator('.tabloom-numeric-distribution > :not(.tabloom-numeric-histogram)').first().boundingBox()
  ]);
  if (size.name === 'usual') {
    assert.ok(tables.x >= histogram.x + histogram.width - 0.5, 'the statistics stand beside the histogram');
  } else {
    assert.ok(tables.y >= histogram.y + histogram.height - 0.5, 'the statistics stand under the histogram');
  }
  const found = await cell.locator.evaluate(problems, null);
  assert.deepEqual(found, [], found.join(' | '));
});

/**
 * '' when the plotly figure `plot` (its root element) is drawn at the width of the box it
 * stands in, not wider than the box that holds it and inside the cell's output; else what is
 * wrong.
 */
function fitsItsBox(plot) {
  const svg = plot.querySelector('.main-svg').getBoundingClientRect();
  const box = plot.getBoundingClientRect();
  const holder = plot.parentElement.getBoundingClientRect();
  const output = plot.closest('.jp-OutputArea-output').getBoundingClientRect();
  if (Math.abs(svg.width - box.width) > 1) return `drawn ${svg.width} px wide in a box of ${box.width} px`;
  if (box.right > holder.right + 0.5) return `the box runs ${box.right - holder.right} px past the one that holds it`;
  if (box.right > output.right + 0.5) return `the figure runs ${box.right - output.right} px past the output`;
  return '';
}

// A figure waits for a box with a width before it is drawn: one in a box as wide as its content
// (which gives it none) is drawn at plotly's own width, one in a tab not shown yet once the tab
// shows, at the tab's width.
lab.test('figures in a box as wide as its content and in a tab shown later are drawn', async (nb) => {
  const cell = await nb.run(`import ipywidgets as w
import plotly.graph_objs as go
from tabloom.helper.figure_widget import FigureWidget
hugging = FigureWidget(data=[go.Bar(x=[1, 2, 3], y=[3, 1, 2])])
later = FigureWidget(data=[go.Bar(x=[1, 2, 3], y=[1, 1, 2])])
row = w.HBox([w.VBox([hugging]), w.HTML("beside")], layout=w.Layout(display="inline-flex"))
w.VBox([row, w.Tab([w.HTML("first"), later])])`);
  const first = cell.locator.locator('.js-plotly-plot').first();
  await first.locator('.barlayer .point').first().waitFor({ state: 'attached' });
  assert.equal(await first.evaluate((e) => e._fullLayout.width), 700);
  await cell.locator.locator('.lm-TabBar-tab').nth(1).click();
  const shown = cell.locator.locator('.js-plotly-plot').nth(1);
  await shown.locator('.barlayer .point').first().waitFor({ state: 'attached' });
  await until("the tab's figure at the width of its box", async () => (await shown.evaluate(fitsItsBox)) === '');
  await cell.screenshot('layout-figures-hugging-and-tab');
});

/** The plot creator's sizes: the usual window, and an 800 px window (the file browser open). */
const CREATOR_SIZES = [
  { name: 'usual', width: 1280 },
  { name: '800px', width: 800 },
  { name: 'narrow', width: 1024 }
];

/** The notices in the setting rows under `creator`: their text, right edge and lines, and the creator's right edge. */
function rowNotices(creator) {
  const edge = Math.round(creator.getBoundingClientRect().right);
  const notices = [...creator.querySelectorAll('.tabloom-block .tabloom-notification')]
    .filter((e) => e.getClientRects().length)
    .map((e) => {
      const r = e.getBoundingClientRect();
      const lineHeight = parseFloat(getComputedStyle(e).lineHeight);
      return { text: e.textContent.trim().slice(0, 60), right: Math.round(r.right), lines: Math.round((r.height - 12) / lineHeight) };
    });
  return { edge, notices };
}

/**
 * The geometry of the plot creator's setting rows under `creator`: for each row with a name
 * label, the label's left and width, the left of its first input, the left of its delete button
 * (or null) and the words of the name that a line break cuts; and what of the creator runs past
 * its right edge.
 */
function creatorRows(creator) {
  const rows = [];
  const edge = creator.getBoundingClientRect().right;
  const past = [];
  for (const e of creator.querySelectorAll('.widget-button, input, .ts-control, .widget-html-content, .main-svg')) {
    const r = e.getBoundingClientRect();
    if (r.width > 0 && r.right > edge + 0.5 && getComputedStyle(e).opacity !== '0') {
      past.push(`${e.className?.baseVal ?? e.className} ${(e.textContent || e.placeholder || '').trim().slice(0, 40)}`);
    }
  }
  const labelRows = [...creator.querySelectorAll('.widget-hbox')].filter(
    (h) => h.firstElementChild?.matches('.widget-html') && h.firstElementChild.style.width === '180px'
  );
  for (const h of labelRows) {
    const label = h.firstElementChild;
    const text = label.querySelector('.widget-html-content');
    const firstInput = h.children[1]?.querySelector('input:not([type="checkbox"]), .ts-control, .widget-html-content');
    const remove = [...h.children].find((c) => c.matches('.tabloom-glyph-button'));
    // a word cut by a line break lies on two lines
    const brokenWords = [];
    const node = text.firstChild;
    if (node?.nodeType === Node.TEXT_NODE) {
      const range = document.createRange();
      for (const m of node.textContent.matchAll(/\S+/g)) {
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        if (tops.size > 1) brokenWords.push(m[0]);
      }
    }
    const l = label.getBoundingClientRect();
    rows.push({
      name: text.textContent.trim(),
      labelLeft: Math.round(l.left),
      labelWidth: Math.round(l.width),
      labelTop: Math.round(text.getBoundingClientRect().top),
      inputLeft: firstInput ? Math.round(firstInput.getBoundingClientRect().left) : null,
      inputTop: firstInput ? Math.round(firstInput.getBoundingClientRect().top) : null,
      removeLeft: remove ? Math.round(remove.getBoundingClientRect().left) : null,
      brokenWords
    });
  }
  return { rows, past };
}

for (const size of CREATOR_SIZES) lab.test(`${size.name} window: the plot creator fits its tab, its setting rows in line`, async (nb) => {
  const { creator } = await openPlotCreator(nb);
  await nb.page.setViewportSize({ width: size.width, height: 1200 });
  await choose(nb, control(row(nb, creator, 'xAxis')), 'Age');
  await choose(nb, control(row(nb, creator, 'yAxis')), 'Fare');
  await nb.page.keyboard.press('Escape');
  const names = ['Shape: draw line', 'Shape: draw rectangle', 'Figure: export as static image', 'Figure: export as JSON file', 'Figure: title', 'Figure: theme'];
  for (const name of names) {
    await addProperty(nb, creator, name);
  }
  // long notices: what a field takes, and a file name without a break in it
  const line = row(nb, creator, 'Shape: draw line');
  await line.getByPlaceholder('from').first().fill('abc');
  await line.getByPlaceholder('from').first().press('Enter');
  const image = row(nb, creator, 'Figure: export as static image');
  const longName = `${'a_long_file_name_'.repeat(6)}figure.eps`;
  await image.getByPlaceholder('File name e.g. fig.png').fill(longName);
  await image.getByPlaceholder('File name e.g. fig.png').press('Enter');
  await line.getByText("'abc' is not accepted").waitFor();
  await image.getByText('cannot be written').waitFor();
  const figure = creator.locator('.js-plotly-plot').first();
  await figure.locator('.main-svg').first().waitFor();
  await until('the figure at the width of its box', async () => (await figure.evaluate(fitsItsBox)) === '');
  await creator.evaluate((e) => e.scrollIntoView({ block: 'start' }));
  await nb.screenshot(`layout-${size.name}-plot-creator-settings`);
  await figure.evaluate((e) => e.scrollIntoView({ block: 'end' }));
  await nb.screenshot(`layout-${size.name}-plot-creator-figure`);

  const { rows, past } = await creator.evaluate(creatorRows);
  assert.deepEqual(past, [], `past the plot creator's edge: ${past.join(' | ')}`);
  const byName = Object.fromEntries(rows.map((r) => [r.name, r]));
  for (const name of ['Figure type', 'xAxis', 'yAxis', ...names, 'Add property']) {
    assert.ok(byName[name], `a row named ${name}: ${rows.map((r) => r.name).join(', ')}`);
  }
  // one label column, and every row's inputs start at the same place, level with its name
  const first = byName['xAxis'];
  for (const r of rows) {
    assert.deepEqual([r.labelLeft, r.labelWidth, r.inputLeft], [first.labelLeft, 180, first.inputLeft], `the row ${r.name} in line with xAxis`);
    assert.ok(Math.abs(r.inputTop - r.labelTop) <= 6, `the name ${r.name} level with its first input`);
    assert.deepEqual(r.brokenWords, [], `the name ${r.name} wraps between words`);
  }
  // the delete buttons one under the other, rows with notices too
  const removes = new Set(rows.filter((r) => r.removeLeft !== null).map((r) => r.removeLeft));
  assert.equal(removes.size, 1, `the delete buttons stand at ${[...removes].join(', ')}`);
  // the notices wrap inside their rows
  const { edge, notices } = await creator.evaluate(rowNotices);
  const long = notices.filter((n) => n.text.includes("'abc'") || n.text.includes('a_long_file_name_'));
  assert.equal(long.length, 2, `the long notices of the rows: ${JSON.stringify(notices)}`);
  for (const n of notices) assert.ok(n.right <= edge, `the notice "${n.text}" ends at ${n.right} px, the plot creator at ${edge} px`);
  for (const n of long) assert.ok(n.lines >= 2, `the long notice "${n.text}" wraps: ${n.lines} line(s)`);
});

/**
 * What of the main window under `root` is cut: the main column scrolled or wider than its box,
 * a line of it that starts left of the column or ends right of it; and the boxes of the
 * grid, the main column and the side window.
 */
function mainWindowLayout(root) {
  const box = (e) => {
    if (!e || !e.getClientRects().length) return null;
    const r = e.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width };
  };
  const main = root.querySelector('.tabloom-main-column');
  const m = box(main);
  const cut = [];
  if (main.scrollLeft > 0) cut.push(`the main column scrolled by ${main.scrollLeft} px`);
  if (main.scrollWidth > main.clientWidth + 1) cut.push(`the main column's content is ${main.scrollWidth} px wide in ${main.clientWidth} px`);
  for (const line of main.children) {
    const r = box(line);
    if (r && (r.left < m.left - 0.5 || r.right > m.right + 0.5)) {
      cut.push(`a line runs from ${Math.round(r.left)} to ${Math.round(r.right)} px: ${line.textContent.trim().slice(0, 40)}`);
    }
  }
  const scrollBar = root.querySelector('.tabloom-grid .lm-ScrollBar[data-orientation="horizontal"]');
  return {
    cut,
    output: box(root.querySelector('.jp-OutputArea-output')),
    main: m,
    grid: box(root.querySelector('.tabloom-grid')),
    side: box(root.querySelector('.tabloom-side-window')),
    scrollBar: scrollBar && !scrollBar.classList.contains('lm-mod-hidden') && getComputedStyle(scrollBar).display !== 'none' ? box(scrollBar) : null
  };
}

// A frame of many number columns beside an open side window: in the usual notebook the grid
// ends before the side window, and scrolls to its other columns; in a notebook beside the file
// browser in a 700 px window the side window stands above the main window, and the main window
// and its grid have the whole width. Nothing of the main window is cut in either.
const GRID_SIZES = [
  { name: 'usual', width: 1280, beside: true },
  { name: '700px', width: 700, beside: false }
];

for (const size of GRID_SIZES) lab.test(`${size.name} window: the grid beside or under the side window stays in view, the main window whole`, async (nb) => {
  await nb.page.setViewportSize({ width: size.width, height: 1000 });
  const cell = await nb.run(`import numpy as np, pandas as pd
import tabloom as tbm
rng = np.random.default_rng(0)
wide = pd.DataFrame({f"amount_{i}": rng.normal(1e5, 3e4, 30).round(2) for i in range(10)})
tbm.show(wide)`);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await openFromSearch(nb, ui, 'Filter rows');
  await until('the side window laid out', async () => (await ui.evaluate(mainWindowLayout)).side !== null);
  await nb.screenshot(`layout-${size.name}-grid-beside-side-window`);
  // the search field in reach: the focus in it scrolls nothing of the main window out of sight
  await ui.getByPlaceholder('Search transformations').focus();
  const layout = await ui.evaluate(mainWindowLayout);
  await nb.page.keyboard.press('Escape');
  const { output, main, grid, side, scrollBar } = layout;
  assert.deepEqual(layout.cut, [], layout.cut.join(' | '));
  assert.ok(grid.right <= main.right + 0.5, `the grid (to ${grid.right}) inside the main column (to ${main.right})`);
  if (size.beside) {
    assert.ok(side.left >= grid.right + 8, `a gap between the grid (to ${grid.right} px) and the side window (from ${side.left} px)`);
    assert.ok(side.top < grid.bottom, 'the side window beside the grid');
  } else {
    assert.ok(side.bottom <= main.top + 0.5, `the side window (to ${side.bottom} px) above the main window (from ${main.top} px)`);
    assert.ok(grid.width >= output.width - 4 && side.width >= output.width - 4, `the grid (${grid.width} px) and the side window (${side.width} px) as wide as the output (${output.width} px)`);
  }
  // the columns that are not in view are reached by the grid's own scroll bar, inside its box
  assert.ok(scrollBar && scrollBar.left >= grid.left - 0.5 && scrollBar.right <= grid.right + 0.5, `the grid's scroll bar: ${JSON.stringify(scrollBar)}`);
  await assertWhole(ui.locator('.tabloom-main-column'), 'main window');
});

// A label of 5,000 characters in a notice: shortened, the whole label on hover, and the rest of
// the message in view inside the side window.
lab.test('a notice shortens a very long label, whole on hover, and the rest of its message stays in view', async (nb) => {
  const cell = await nb.run(`import pandas as pd
import tabloom as tbm
long_label = "label_" * 833 + "end"
df = pd.DataFrame({"city": ["Oslo"], long_label: [1]})
tbm.show(df)`);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  const side = await openFromSearch(nb, ui, 'Rename columns', 'Rename column(s)');
  const row = side.locator('.tabloom-selector-group > *').first();
  await choose(nb, row.locator('.tabloom-singleselect .ts-control'), 'city');
  await nb.page.keyboard.press('Escape');
  const label = await nb.eval('print(long_label)');
  const name = row.locator('input.tabloom-text-input').last();
  await name.fill(label);
  await name.press('Tab');
  await side.getByRole('button', { name: 'Execute' }).click();
  const notice = side.locator('.tabloom-notification', { hasText: 'exists already' });
  await notice.waitFor();
  await notice.scrollIntoViewIfNeeded();
  await nb.screenshot('layout-notice-long-label');
  const shown = await notice.evaluate((e) => {
    const span = e.querySelector('.tabloom-shortened');
    const r = e.getBoundingClientRect();
    const window = e.closest('.tabloom-side-window').getBoundingClientRect();
    return { text: e.textContent, title: span?.title, right: r.right, windowRight: window.right, scroll: e.scrollWidth - e.clientWidth };
  });
  assert.equal(shown.title, label, 'the whole label on hover');
  assert.ok(shown.text.length < 300, `the notice shows ${shown.text.length} characters`);
  assert.match(shown.text, /^A column named label_label_.*….*_end exists already\.Please choose another name$/);
  assert.ok(shown.right <= shown.windowRight + 0.5 && shown.scroll <= 1, `the notice inside the side window: ${JSON.stringify({ ...shown, text: undefined, title: undefined })}`);
});
