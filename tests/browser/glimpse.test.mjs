// The data-set views as a new user meets them: "Explore DataFrame" opens the overview tab
// with the glimpse, whose estimates turn exact on a big frame; a click on a row opens the
// column summary as a new tab; the other overview tabs are built when first chosen. The
// column list shows its buttons, and the grid preview scrolls through every row.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { kernelCondition, until } from './steps.mjs';

const lab = useLab();

// The summary tab, the patterns and the correlations are stand-ins where this build lacks
// them; the exact pass waits for `go_on`, so that the estimates can be seen.
const SETUP = `import sys, threading, types
import ipywidgets as widgets
import numpy as np, pandas as pd
import tabloom as tbm
import tabloom.datascope.__modules__ as views
from tabloom.helper import TabViewable
rng = np.random.default_rng(0)
n = 60_000
df = pd.DataFrame({
    "order": np.arange(n),
    "price": np.where(rng.random(n) < 0.1, np.nan, rng.normal(20, 5, n).round(1)),
    "city": pd.Series(rng.choice(["Oslo", "Lima", "Pune", None], n), dtype=object),
    "<b>label</b>": rng.integers(0, 5, n),
})
built, opened = [], []
try:
    from tabloom.viz import ColumnSummary
    stand_in_summary = False
except ImportError:
    stand_in_summary = True
    class ColumnSummary(TabViewable):
        def __init__(self, column=None, **kwargs):
            super().__init__(**kwargs)
            self.column = column
        def render(self):
            opened.append(self.column)
            self.set_title(str(self.column))
            self.set_content(widgets.HTML(f"<p class='stand-in-summary'>Summary of {self.column}</p>"))
    sys.modules["tabloom.viz"] = types.SimpleNamespace(ColumnSummary=ColumnSummary)
stand_in_views = [name for name in ("patterns", "correlations") if not hasattr(views, name)]
for name in stand_in_views:
    if True:
        def view(df, *args, _name=name, **kwargs):
            built.append(_name)
            return widgets.HTML(f"<p class='stand-in-{_name}'>{_name} of {df.shape[1]} columns</p>")
        setattr(views, name, view)
go_on = threading.Event()
class GatedTable(views.GlimpseTable):
    def uniques(self, df, column):
        if len(df) > 10_000:
            go_on.wait(300)
        return super().uniques(df, column)
views.GlimpseTable = GatedTable`;

lab.test('Explore DataFrame: glimpse estimates turn exact, a row opens its summary, tabs load on choice', async (nb) => {
  await nb.page.setViewportSize({ width: 1400, height: 1100 });
  await nb.run(SETUP);
  const cell = await nb.run('tbm.show(df)');
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByRole('button', { name: 'Explore DataFrame' }).click();

  // the new tab shows the glimpse: four rows of estimates on a sample of 10,000 rows
  const table = ui.locator('.tabloom-glimpse-table');
  await table.waitFor({ state: 'visible' });
  const rows = table.locator('.tabloom-glimpse-row');
  await ui.getByText('60,000 rows and 4 columns').waitFor();
  await ui.getByText('Click on a row for column details.').waitFor();
  await table.locator('.tabloom-glimpse-row.tabloom-glimpse-estimate').nth(3).waitFor();
  assert.deepEqual(await table.locator('.tabloom-glimpse-header .tabloom-glimpse-cell').allInnerTexts(), [
    'Column', 'Data type', 'Distinct values', 'Missing values'
  ]);
  assert.deepEqual(await rows.locator('.tabloom-glimpse-name').allInnerTexts(), ['order', 'price', 'city', '<b>label</b>']);
  assert.match(await rows.nth(0).locator('.tabloom-glimpse-unique .tabloom-glimpse-count').innerText(), /^≈ \d/);
  assert.match(await rows.nth(0).locator('.tabloom-glimpse-unique').getAttribute('title'), /sample of 10,000 rows/);
  await cell.screenshot('glimpse-estimates');

  // the exact pass: every row turns exact, the distinct orders are all 60,000
  await nb.eval('go_on.set()');
  await table.locator('.tabloom-glimpse-estimate').first().waitFor({ state: 'detached' });
  assert.equal(await rows.nth(0).locator('.tabloom-glimpse-unique .tabloom-glimpse-count').innerText(), '60,000');
  assert.equal(await rows.nth(0).locator('.tabloom-glimpse-unique .tabloom-glimpse-share').innerText(), '100%');
  assert.equal(await rows.nth(2).locator('.tabloom-glimpse-unique .tabloom-glimpse-count').innerText(), '4');
  await cell.screenshot('glimpse-exact');

  // a click on the price row opens its summary as a new tab
  await rows.nth(1).click();
  const summaryTab = ui.locator('.tabloom-tab', { hasText: 'price' });
  if (await nb.eval('print(stand_in_summary)') === 'True') {
    await ui.locator('.stand-in-summary', { hasText: 'Summary of price' }).waitFor({ state: 'visible' });
    assert.equal(await nb.eval('print(opened)'), "['price']");
  }
  await summaryTab.first().waitFor({ state: 'visible' });
  await cell.screenshot('glimpse-summary-tab');

  // back to the overview: the other tabs are built on their first choice
  await ui.locator('.tabloom-tab', { hasText: 'Explore' }).first().click();
  const overviewTabs = ui.locator('.widget-tab').filter({ has: nb.page.getByRole('tab', { name: 'Glimpse' }) });
  const standIns = (await nb.eval('print(len(stand_in_views))')) === '2';
  assert.equal(await nb.eval('print(built)'), '[]');
  await overviewTabs.getByRole('tab', { name: 'Predictor patterns' }).click();
  if (standIns) {
    await ui.locator('.stand-in-patterns').waitFor({ state: 'visible' });
  }
  await overviewTabs.getByRole('tab', { name: 'Correlation Matrix' }).click();
  if (standIns) {
    await ui.locator('.stand-in-correlations').waitFor({ state: 'visible' });
    assert.equal(await nb.eval('print(built)'), "['patterns', 'correlations']");
  }
  await cell.screenshot('glimpse-overview-tabs');
});

lab.test('tbm.columns shows a button per column; a click shows the summary below', async (nb) => {
  await nb.run(SETUP);
  await nb.run(`shown = []
def summary(df, column):
    shown.append(column)
    return widgets.HTML(f"<p class='inline-summary'>About {column}</p>")
views.column_summary = summary`);
  const cell = await nb.run('tbm.columns(df)');
  await cell.widget('.tabloom-embeddable');
  const buttons = cell.outputs.getByRole('button', { name: /show '/ });
  await buttons.nth(3).waitFor();
  assert.deepEqual((await buttons.allInnerTexts()).map((t) => t.trim()), ["show 'order'", "show 'price'", "show 'city'", "show '<b>label</b>'"]);
  await buttons.nth(2).click();
  await cell.outputs.locator('.inline-summary', { hasText: 'About city' }).waitFor();
  await buttons.nth(1).click();
  await cell.outputs.locator('.inline-summary', { hasText: 'About price' }).waitFor();
  assert.equal(await cell.outputs.locator('.inline-summary').count(), 1);
  assert.equal(await nb.eval('print(shown)'), "['city', 'price']");
  await cell.screenshot('columns-buttons');
});

lab.test('preview scrolls through every row; rows are selected and columns moved', async (nb) => {
  const cell = await nb.run(`import pandas as pd
import tabloom.datascope.__modules__ as views
df = pd.DataFrame({"n": range(500), "word": [f"w{i}" for i in range(500)], "half": [i / 2 for i in range(500)]})
box = views.preview(df)
box`);
  const grid = cell.locator.locator('.tabloom-mosaicry-grid .lm-DataGrid');
  await grid.waitFor({ state: 'visible' });
  await nb.run(`grid = box.children[0]
fetches, selections = [], []
grid.on_msg(lambda w, content, buffers=None: fetches.append(dict(content)) if content.get("type") == "tbm_fetch" else None)
grid.on("selection_changed", lambda event, widget: selections.append(event["new"]))
msgs = []
grid.on_msg(lambda w, content, buffers=None: msgs.append(dict(content)) if content.get("type", "").startswith("mosaicry") else None)`);
  // sized for ten rows and the two header lines
  const host = cell.locator.locator('.tabloom-mosaicry-grid .tabloom-grid-host');
  assert.equal(Math.round((await host.boundingBox()).height), 2 * 22 + 10 * 24 + 18 + 2);
  await cell.locator.locator('.tabloom-mosaicry-grid').scrollIntoViewIfNeeded();
  let box = await grid.boundingBox();
  await nb.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await nb.page.mouse.wheel(0, 100_000);
  // the grid may hold the last rows already (it fetches them ahead): the scroll bar at its end
  // and no request past the frame's end show that the scroll went through every row
  const thumb = cell.locator.locator('.tabloom-mosaicry-grid .lm-ScrollBar[data-orientation="vertical"] .lm-ScrollBar-thumb');
  await until('the scroll bar at the end', async () =>
    thumb.evaluate((t) => t.parentElement.getBoundingClientRect().bottom - t.getBoundingClientRect().bottom < 20)
  );
  assert.equal(await nb.eval('print(all(m["row_end"] <= 500 for m in fetches))'), 'True');
  await cell.screenshot('preview-last-rows');
  await nb.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await nb.page.mouse.wheel(0, -100_000);

  // a click on the third row selects it
  box = await grid.boundingBox();
  await nb.page.mouse.click(box.x + 120, box.y + 44 + 2 * 24 + 12);
  await kernelCondition(nb, 'selections and selections[-1] == [2]', 'the selection of the third row');

  // the header of the first column dragged onto the third moves it there
  box = await grid.boundingBox();
  const header = await nb.eval('print(grid._columns)');
  assert.match(header, /'n'/);
  const firstX = box.x + 80; // in the first column, "n"
  await nb.page.mouse.move(firstX, box.y + 11);
  await nb.page.mouse.down();
  const columnsEnd = box.x + 200; // in the third column, "half"
  await nb.page.mouse.move(columnsEnd, box.y + 11, { steps: 8 });
  await nb.page.mouse.up();
  await kernelCondition(nb, 'list(grid.get_changed_df().columns)[0] != "n"', 'the moved column');
  await kernelCondition(nb, 'grid.get_selected_rows() == [2] and msgs[-1]["type"] == "mosaicry_move_column"', 'the selection kept');
  await cell.screenshot('preview-moved-column');
});
