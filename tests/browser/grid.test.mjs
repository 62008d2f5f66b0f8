// The main window's data grid: rows appear, scrolling fetches only the blocks in view, and
// clicks and text selections in the grid reach the kernel's handler with the frame's column.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { kernelCondition } from './steps.mjs';

const lab = useLab();

const SETUP = `import numpy as np, pandas as pd
from tabloom.grid import show_grid
received, fetches = [], []
g = show_grid()
g.set_tablo_callback_handler(received.append)
g.on_msg(lambda w, content, buffers=None: fetches.append(dict(content)) if content.get("type") == "tbm_fetch" else None)
n = 200_000
df = pd.DataFrame({
    "num": np.arange(n) * 0.5,
    "txt": pd.Series(["row %d text" % i for i in range(n)], dtype=object),
    "when": pd.date_range("2024-01-01", periods=n, freq="min"),
    "kind": pd.Categorical.from_codes(np.arange(n) % 3, ["alpha", "beta", "gamma"]),
})
g.update_df(df=df, df_column_indices=[1, 0, 2, 3])
g`;

// Geometry of the drawn grid: the row header holds six digits (about 65 px), each header
// line is 22 px high, each row 24 px. x = 90 lies in the first shown column ("txt").
const FIRST_COLUMN_X = 90;
const NAME_LINE_Y = 11;
const DTYPE_LINE_Y = 33;
const THIRD_ROW_Y = 44 + 2 * 24 + 12;


/** The grid's box, scrolled into view (the checking cells push it up the notebook). */
async function gridBox(view) {
  await view.scrollIntoViewIfNeeded();
  return view.boundingBox();
}

lab.test('grid shows rows, fetches blocks on scrolling and reports clicks', async (nb) => {
  const cell = await nb.run(SETUP);
  const view = await cell.widget('.tabloom-grid .lm-DataGrid');
  // The first block comes with the widget's state: it is not fetched.
  await kernelCondition(nb, '{"type": "tbm_grid_rendered"} in received', 'tbm_grid_rendered');
  assert.equal(await nb.eval('print(g._first_block["row_end"], [m for m in fetches if m["row_start"] == 0])'), '64 []');
  await cell.screenshot('grid-first-rows');

  // Only blocks are fetched, never the frame: a block holds at most 64 rows.
  assert.equal(await nb.eval('print(all(m["row_end"] - m["row_start"] <= 64 for m in fetches))'), 'True');

  // Scrolling to the end fetches the last block, and nothing in between: only blocks next to
  // the first screen and to the end (fetched ahead of the view).
  let box = await gridBox(view);
  await nb.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await nb.page.mouse.wheel(0, 10_000_000);
  await kernelCondition(nb, 'any(m["row_end"] == n for m in fetches)', 'the last block fetched');
  assert.equal(await nb.eval('print(all(m["row_start"] < 4 * 64 or m["row_start"] >= n - 4 * 64 for m in fetches))'), 'True');
  await cell.screenshot('grid-last-rows');
  box = await gridBox(view);
  await nb.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await nb.page.mouse.wheel(0, -10_000_000);

  // A click on the type label and on the name of the first shown column, "txt".
  let grid = await gridBox(view);
  await nb.page.mouse.click(grid.x + FIRST_COLUMN_X, grid.y + DTYPE_LINE_Y);
  await kernelCondition(nb, '{"type": "tbm_change_dtype", "field": "txt"} in received', 'the dtype click');
  grid = await gridBox(view);
  await nb.page.mouse.click(grid.x + FIRST_COLUMN_X, grid.y + NAME_LINE_Y);
  await kernelCondition(nb, '{"type": "tbm_column_retitle", "field": "txt"} in received', 'the name click');

  // A double click opens the cell's text; the selected text reaches the kernel with the
  // frame's column position ("txt" is the frame's second column).
  grid = await gridBox(view);
  await nb.page.mouse.dblclick(grid.x + FIRST_COLUMN_X, grid.y + THIRD_ROW_Y);
  const field = nb.page.locator('.tabloom-grid-cell-text');
  await field.waitFor();
  assert.equal(await field.inputValue(), 'row 2 text');
  const fb = await field.boundingBox();
  await nb.page.mouse.move(fb.x + 3, fb.y + fb.height / 2);
  await nb.page.mouse.down();
  await nb.page.mouse.move(fb.x + 40, fb.y + fb.height / 2, { steps: 5 });
  await nb.page.mouse.up();
  await cell.screenshot('grid-cell-text');
  await kernelCondition(
    nb,
    'any(m["type"] == "tbm_cell_text_selection" and m["column_index"] == 2 and m["selected_text"] for m in received)',
    'the text selection'
  );
  const selected = await nb.eval('print([m["selected_text"] for m in received if m["type"] == "tbm_cell_text_selection"][-1])');
  assert.ok('row 2 text'.startsWith(selected), `selected "${selected}"`);

  // A new frame replaces the rows: the view drops its blocks and shows the new frame's
  // first block, which comes with the state; a scroll fetches the new frame's blocks.
  await nb.eval('fetches.clear(); g.update_df(df=df.iloc[::2], df_column_indices=[0])');
  box = await gridBox(view);
  await nb.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await nb.page.mouse.wheel(0, 10_000_000);
  await kernelCondition(nb, 'any(m["row_end"] == n // 2 and m["col_end"] == 1 for m in fetches)', 'a fetch of the new frame');
  assert.equal(await nb.eval('print([m["row_start"] for m in fetches if m["row_start"] == 0])'), '[]');
  await cell.screenshot('grid-new-frame');
});

lab.test('the grid fetches ahead around the view and in the scroll direction, each block once', async (nb) => {
  const cell = await nb.run(SETUP);
  const view = await cell.widget('.tabloom-grid .lm-DataGrid');
  await kernelCondition(nb, '{"type": "tbm_grid_rendered"} in received', 'tbm_grid_rendered');
  const fetched = (blocks) => `{m["row_start"] for m in fetches} >= {64 * b for b in ${blocks}}`;
  // the first screen came with the state: the block below it and the frame's last are fetched ahead
  await kernelCondition(nb, fetched('(1, (n - 1) // 64)'), 'the block below the first screen and the last block');

  // two blocks down (128 rows of 24 px): the view's block, one above it and three below
  let box = await gridBox(view);
  await nb.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await nb.page.mouse.wheel(0, 128 * 24);
  await kernelCondition(nb, fetched('range(1, 6)'), 'the blocks ahead of the scroll down');

  // from the end two blocks up: now the blocks above the view are the ones ahead
  box = await gridBox(view);
  await nb.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await nb.page.mouse.wheel(0, 10_000_000);
  await kernelCondition(nb, fetched('range((n - 1) // 64 - 1, (n - 1) // 64 + 1)'), 'the blocks at the end');
  box = await gridBox(view);
  await nb.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await nb.page.mouse.wheel(0, -128 * 24);
  await kernelCondition(nb, fetched('range((n - 1) // 64 - 5, (n - 1) // 64 - 1)'), 'the blocks ahead of the scroll up');

  // no block was asked for twice, and none holds more than its raster cell
  assert.equal(
    await nb.eval('print(len(fetches) == len({(m["row_start"], m["col_start"]) for m in fetches}), all(m["row_start"] % 64 == 0 and m["row_end"] - m["row_start"] <= 64 for m in fetches))'),
    'True True'
  );
});
