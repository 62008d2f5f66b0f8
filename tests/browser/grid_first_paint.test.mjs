// The grid's first screen: a new grid's first paint already shows its rows (the first block
// comes with the widget's state, no fetch waits in between); a new frame after a scroll starts
// at its first row, and the row header keeps the width of the frame's widest label.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { kernelCondition, until } from './steps.mjs';

const lab = useLab();

// Geometry of the drawn grid: two header lines of 22 px, rows of 24 px.
const HEADER_HEIGHT = 44;
const ROW_HEIGHT = 24;
const DTYPE_LINE_Y = 33;

// In the page: every paint of a grid's content canvas (a paint begins by clearing its
// rectangle) and, once the canvas first shows text in its first body rows, the number of
// paints it took. The shown canvas is the first one in the grid's viewport (the second is
// its overlay; the paint buffer is not in the page).
const WATCH_PAINTS = ({ headerHeight, rowHeight }) => {
  const watch = { paints: 0, paintsToText: null };
  window.__tbmPaints = watch;
  const contentCanvas = () => document.querySelector('.tabloom-grid .lm-DataGrid-viewport canvas');
  const hasText = (canvas) => {
    const ratio = canvas.width / canvas.clientWidth || 1;
    const w = Math.min(240, canvas.clientWidth - 80);
    if (w <= 0 || canvas.clientHeight < headerHeight + 3 * rowHeight) {
      return false;
    }
    const data = canvas
      .getContext('2d')
      .getImageData(80 * ratio, headerHeight * ratio, w * ratio, 3 * rowHeight * ratio).data;
    let ink = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 0 && data[i] + data[i + 1] + data[i + 2] < 300) {
        ink++;
      }
    }
    return ink > 20;
  };
  const look = () => {
    const canvas = contentCanvas();
    if (watch.paintsToText === null && watch.paints > 0 && canvas && hasText(canvas)) {
      watch.paintsToText = watch.paints;
    }
  };
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function (...args) {
    if (this.canvas === contentCanvas()) {
      look(); // what the paints so far left on the canvas
      watch.paints++;
    }
    return clear.apply(this, args);
  };
  const frame = () => {
    look();
    if (watch.paintsToText === null) {
      requestAnimationFrame(frame);
    }
  };
  requestAnimationFrame(frame);
};

/** The width of the row header: where the corner's empty second line ends (its grid line). */
async function rowHeaderWidth(view) {
  return view.locator('.lm-DataGrid-viewport canvas').first().evaluate((canvas, y) => {
    const ratio = canvas.width / canvas.clientWidth || 1;
    const row = canvas.getContext('2d').getImageData(0, Math.round(y * ratio), canvas.width, 1).data;
    const [r, g, b] = row;
    for (let x = 1; x < canvas.width; x++) {
      const i = 4 * x;
      if (Math.abs(row[i] - r) + Math.abs(row[i + 1] - g) + Math.abs(row[i + 2] - b) > 24) {
        return x / ratio;
      }
    }
    return null;
  }, DTYPE_LINE_Y);
}

/** The vertical scroll bar's thumb offset from the top (px). */
async function thumbTop(view) {
  return view
    .locator('.lm-ScrollBar[data-orientation="vertical"] .lm-ScrollBar-thumb')
    .evaluate((thumb) => thumb.getBoundingClientRect().top - thumb.parentElement.getBoundingClientRect().top);
}

lab.test('a new grid shows its rows in its first paint, without fetching them', async (nb) => {
  await nb.eval(`import numpy as np, pandas as pd
from tabloom.grid import show_grid
fetches = []
df = pd.DataFrame({f"c{i}": np.arange(5_000) * (i + 1) * 0.5 for i in range(12)})
print(df.shape)`);
  await nb.page.evaluate(WATCH_PAINTS, { headerHeight: HEADER_HEIGHT, rowHeight: ROW_HEIGHT });
  const cell = await nb.run(`g = show_grid()
g.on_msg(lambda w, content, buffers=None: fetches.append(dict(content)) if content.get("type") == "tbm_fetch" else None)
g.update_df(df=df)
g`);
  const view = await cell.widget('.tabloom-grid .lm-DataGrid');
  await until('text in the first rows', () => nb.page.evaluate(() => window.__tbmPaints.paintsToText !== null));
  await cell.screenshot('grid-first-paint');
  await kernelCondition(nb, 'g._first_block["row_end"] == 64', 'the first block in the state');
  const { paints, paintsToText } = await nb.page.evaluate(() => window.__tbmPaints);
  assert.equal(paintsToText, 1, `the rows came with paint ${paintsToText} of ${paints}`);
  // The rows of the first screen were never asked for: they came with the state.
  assert.equal(await nb.eval('print([m for m in fetches if m["row_start"] == 0])'), '[]');
  assert.ok(await view.isVisible());
});

lab.test('after a scroll a new frame starts at its first row; the row header keeps its width', async (nb) => {
  const cell = await nb.run(`import numpy as np, pandas as pd
from tabloom.grid import show_grid
fetches = []
g = show_grid()
g.on_msg(lambda w, content, buffers=None: fetches.append(dict(content)) if content.get("type") == "tbm_fetch" else None)
n = 200_000
df = pd.DataFrame({"num": np.arange(n) * 0.5, "txt": ["row %d" % i for i in range(n)]})
g.update_df(df=df)
g`);
  const view = await cell.widget('.tabloom-grid .lm-DataGrid');
  await view.scrollIntoViewIfNeeded();
  const widthAtTop = await rowHeaderWidth(view);
  // The row header holds "199999" from the start: about 60 px, not the 56 px of "0".
  assert.ok(widthAtTop > 56 && widthAtTop < 90, `row header ${widthAtTop} px`);

  const box = await view.boundingBox();
  await nb.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await nb.page.mouse.wheel(0, 10_000_000);
  await kernelCondition(nb, 'any(m["row_end"] == n for m in fetches)', 'the last block fetched');
  await view.scrollIntoViewIfNeeded();
  assert.ok((await thumbTop(view)) > 100, 'scrolled to the end');
  await cell.screenshot('grid-scrolled-to-end');
  assert.equal(await rowHeaderWidth(view), widthAtTop, 'the row header widened while scrolling');

  // A shorter frame (as after a filter step): the grid shows its first rows, not rows past
  // its end; what it fetches ahead lies inside the new frame, each block once.
  await nb.eval('fetches.clear(); g.update_df(df=df.iloc[::400].reset_index(drop=True)); print(g._row_count)');
  await view.scrollIntoViewIfNeeded();
  await until('the scroll bar at the top', async () => (await thumbTop(view)) === 0);
  await cell.screenshot('grid-new-frame-at-top');
  assert.equal(
    await nb.eval(`starts = [(m["row_start"], m["col_start"]) for m in fetches]
print(all(0 < m["row_start"] < g._row_count and m["row_end"] <= g._row_count for m in fetches), len(starts) == len(set(starts)))`),
    'True True'
  );
  assert.ok((await rowHeaderWidth(view)) < widthAtTop, 'the row header fits the new frame\'s labels');
});
