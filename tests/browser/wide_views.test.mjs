// Views of awkward data in JupyterLab: the histogram of a column with huge outliers (a static
// image) stays inside its box beside the statistics, and its number fields show their whole
// values; the predictive power heatmap of 65 columns writes its column labels apart; in a narrow
// cell the box plot's labels lie apart and no text of a view is cut without a way to read it.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { kernelCondition } from './steps.mjs';

const lab = useLab();

function intersects(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

lab.test('the histogram of a column with outliers of 1e15 fits its box and its fields hold whole numbers', async (nb) => {
  await nb.run(`import numpy as np, pandas as pd
import tabloom as tbm
rng = np.random.default_rng(0)
noise = rng.normal(size=20000)
noise[rng.choice(20000, 20, replace=False)] = 1e15
df = pd.DataFrame({"noise": noise})`);
  const cell = await nb.run('tbm.plot(df, "noise")');
  const histogram = await cell.widget('.tabloom-numeric-histogram');
  const image = histogram.locator('.tabloom-static-histogram img, .tabloom-static-histogram svg').first();
  await image.waitFor({ state: 'visible' });
  const tables = cell.outputs.locator('.tabloom-numeric-distribution > :not(.tabloom-numeric-histogram)').first();
  await tables.waitFor({ state: 'visible' });
  const imageBox = await image.boundingBox();
  const histogramBox = await histogram.boundingBox();
  assert.ok(imageBox.x + imageBox.width <= histogramBox.x + histogramBox.width + 1,
    `the image (right edge ${imageBox.x + imageBox.width}) stays in its box (${histogramBox.x + histogramBox.width})`);
  assert.ok(!intersects(imageBox, await tables.boundingBox()), 'the image and the statistics lie apart');

  // each field shows all of its number, which reads back as the value the view holds
  for (const [label, key] of [['Min:', 'limit_min'], ['Max:', 'limit_max'], ['Bin width:', 'bin_width_value']]) {
    const input = histogram.locator('.widget-text', { hasText: label }).first().locator('input');
    await input.waitFor({ state: 'visible' });
    const held = await nb.eval(`import gc
import tabloom.datascope.bin_explorer as be
view = [o for o in gc.get_objects() if isinstance(o, be.BinExplorer)][-1]
print(repr(float(view._state["${key}"])))`);
    assert.equal(Number(await input.inputValue()), Number(held), label);
    const fits = await input.evaluate((el) => el.scrollWidth <= el.clientWidth);
    assert.ok(fits, `${label} shows ${await input.inputValue()} whole`);
  }
  await cell.screenshot('wide-views-outlier-histogram');
});

lab.test('the heatmap of 65 columns writes its column labels apart', async (nb) => {
  await nb.run(`import numpy as np, pandas as pd
import tabloom as tbm
rng = np.random.default_rng(0)
target = rng.integers(0, 10, 300)
df = pd.DataFrame({f"pixel_{i // 8}_{i % 8}": (target * (i % 5)) // 3 + rng.integers(0, 8, 300) for i in range(64)})
df["target"] = target`);
  await nb.run(`import gc
import tabloom.datascope.__modules__ as views
def heatmap_done():
    heatmaps = [o for o in gc.get_objects() if isinstance(o, views.AugurixHeatmap)]
    return bool(heatmaps) and len(heatmaps[-1].children) == 3`);
  const cell = await nb.run('tbm.patterns(df)');
  await kernelCondition(nb, 'heatmap_done()', 'the scored heatmap');
  const plot = cell.outputs.locator('.js-plotly-plot').first();
  await plot.locator('.xtick text').nth(64).waitFor({ state: 'attached' });
  const boxes = await plot.locator('.xtick text').evaluateAll((texts) => texts.map((t) => {
    const r = t.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  }));
  assert.equal(boxes.length, 65);
  for (let i = 1; i < boxes.length; i += 1) {
    assert.ok(!intersects(boxes[i - 1], boxes[i]), `labels ${i - 1} and ${i} lie apart`);
  }
  await cell.screenshot('wide-views-heatmap-65-columns');
});

lab.test('at a narrow width the buttons keep their captions and the total of a box plot stands apart', async (nb) => {
  const size = nb.page.viewportSize();
  await nb.page.setViewportSize({ width: 700, height: size.height });
  try {
    await nb.run(`import numpy as np, pandas as pd
import tabloom as tbm
rng = np.random.default_rng(0)
df = pd.DataFrame({"weather": rng.choice(["drizzle", "fog", "rain", "snow", "sun"], 300),
                   "temp_max": rng.normal(15, 8, 300).round(1),
                   "sex": rng.choice(["Female", "Male"], 300), "total_bill": rng.gamma(6, 3.3, 300).round(2)})`);
    const histogram = await nb.run('tbm.plot(df, "temp_max")');
    const row = await histogram.widget('.tabloom-button-row');
    await row.getByRole('button', { name: 'Reset zoom' }).waitFor({ state: 'visible' });
    const cut = await row.locator('.widget-button').evaluateAll((buttons) => buttons
      .filter((b) => b.scrollWidth > b.clientWidth).map((b) => b.textContent));
    assert.deepEqual(cut, [], 'no caption is cut');
    await histogram.screenshot('wide-views-narrow-histogram-buttons');

    // five groups, and two whose labels would slant into the total's
    for (const [x, y] of [['weather', 'temp_max'], ['sex', 'total_bill']]) {
      const pair = await nb.run(`tbm.plot(df, "${x}", "${y}")`);
      const plot = (await pair.widget('.js-plotly-plot')).first();
      await plot.getByText('(total)').first().waitFor({ state: 'attached' });
      const labels = await plot.locator('.xtick text, .x2tick text').evaluateAll((texts) => texts.map((t) => {
        const r = t.getBoundingClientRect();
        return { total: t.textContent.includes('(total)'), x: r.x, y: r.y, width: r.width, height: r.height };
      }));
      const total = labels.find((l) => l.total);
      const groups = labels.filter((l) => !l.total && l.width > 0);
      assert.ok(total && groups.length > 0, 'the labels are drawn');
      for (const group of groups) assert.ok(!intersects(total, group), `${x}: the total label and a group label lie apart`);
      await pair.screenshot(`wide-views-narrow-box-plot-${x}`);
    }
  } finally {
    await nb.page.setViewportSize(size);
  }
});

/**
 * The texts under `root` (a cell's output) that are cut without a way to read them: a text that
 * runs past a box that cuts its content sideways, unless that box is one that scrolls its own
 * content (a table's own output box, the glimpse's table, a figure that scrolls sideways) or the
 * text ends in an ellipsis with the whole text on hover. Texts of figures are measured apart.
 */
function cutTexts(root) {
  const OWN_SCROLLERS = '.jp-OutputArea .jp-OutputArea .jp-OutputArea-output, .tabloom-glimpse-table, .tabloom-scroll-sideways';
  const out = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.trim();
    const el = node.parentElement;
    if (!text || el.closest('svg, .ts-dropdown') || !el.getClientRects().length || getComputedStyle(el).visibility === 'hidden') continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const r = range.getBoundingClientRect();
    if (!r.width) continue;
    for (let box = el; box && box !== root.parentElement; box = box.parentElement) {
      const style = getComputedStyle(box);
      if (style.overflowX === 'visible') continue;
      const edge = box.getBoundingClientRect();
      if (r.right <= edge.right + 1 && r.left >= edge.left - 1) continue;
      const shortened = box === el && style.textOverflow === 'ellipsis' && el.title === node.textContent;
      if (!shortened && !(box.matches(OWN_SCROLLERS) && box.scrollWidth > box.clientWidth)) {
        out.push(`${text.slice(0, 40)} (cut by ${box.tagName}.${[...box.classList].join('.')})`);
      }
      break;
    }
  }
  return out;
}

// A 700 px window with the file browser open leaves a cell about 330 px: the column summary's
// statistics and value counts, the histogram's number fields, the glimpse's columns and the
// pair view's captions each stay whole or scroll in their own box.
const NARROW_VIEWS = [
  { name: 'column summary', code: "tbm.plot(df, 'total_bill')", ready: (cell) => cell.locator.getByText('Value counts').first() },
  { name: 'glimpse', code: 'tbm.glimpse(df)', ready: (cell) => cell.locator.locator('.tabloom-glimpse-row').last() },
  { name: 'pair view', code: "tbm.plot(df, 'sex', 'total_bill')", ready: (cell) => cell.locator.locator('.js-plotly-plot .xtick text').first() },
  { name: 'category summary', code: "tbm.plot(df, 'day')", ready: (cell) => cell.locator.getByText('Value counts', { exact: false }).first() }
];

lab.test('in a narrow cell no text of a view is cut without a way to read it', async (nb) => {
  const size = nb.page.viewportSize();
  await nb.page.setViewportSize({ width: 700, height: size.height });
  try {
    await nb.run(`import numpy as np, pandas as pd
import tabloom as tbm
rng = np.random.default_rng(1)
df = pd.DataFrame({"total_bill": rng.gamma(6, 3.3, 244).round(2), "sex": rng.choice(["Female", "Male"], 244),
                   "day": rng.choice(["Thur", "Fri", "Sat", "Sun"], 244), "size": rng.integers(1, 7, 244)})`);
    for (const view of NARROW_VIEWS) {
      const cell = await nb.run(view.code);
      await cell.widget();
      await view.ready(cell).waitFor({ state: 'attached' });
      await cell.locator.scrollIntoViewIfNeeded();
      await cell.screenshot(`wide-views-narrow-${view.name}`);
      const cut = await cell.outputs.first().evaluate(cutTexts);
      assert.deepEqual(cut, [], `${view.name}: ${cut.join(' | ')}`);
    }
  } finally {
    await nb.page.setViewportSize(size);
  }
});
