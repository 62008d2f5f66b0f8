// Predictive power and correlations in JupyterLab, as a new user tries them: the score heatmap
// after applying a choice of columns, a click on a cell; the predictor list best first and its
// "show details"; the correlation matrix whose colours span -1 to 1.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { kernelCondition } from './steps.mjs';

const lab = useLab();

const FRAME = `import numpy as np, pandas as pd
import tabloom as tbm
import tabloom._environment as env
rng = np.random.default_rng(0)
n = 200
a = rng.normal(size=n)
df = pd.DataFrame({
    "size": a.round(2),
    "price": (a * 3 + rng.normal(scale=0.3, size=n)).round(2),
    "kind": np.where(a > 0.3, "large", np.where(a < -0.3, "small", "medium")),
    "noise": rng.normal(size=n).round(2),
    "flag": a > 0,
})
# the pair view a click opens, recorded (until the pair view exists: a notice naming the pair)
import tabloom.datascope.__modules__ as views
clicked, pair_view = [], getattr(views, "plot", None)
def recording_plot(df, x=None, y=None, **kwargs):
    clicked.append((x, y))
    if pair_view is None:
        return views.notification(f"The pair view of {x} and {y}")
    return pair_view(df, x, y, **kwargs)
views.plot = recording_plot
def shown_loaded(w):
    # what the user sees of w holds no loader: of a strip of lazy tabs only the open one counts
    if "tabloom-loading" in getattr(w, "_dom_classes", ()):
        return False
    children = getattr(w, "children", ())
    if type(w).__name__ == "Tab" and children:
        children = (children[getattr(w, "selected_index", 0) or 0],)
    return all(shown_loaded(c) for c in children)`;

/** Clicks the middle of a heatmap cell: column `col` of `cols`, row `row` of `rows` from the top. */
async function clickCell(nb, plot, col, cols, row, rows) {
  const box = await plot.locator('.nsewdrag').first().boundingBox();
  const x = box.x + ((col + 0.5) * box.width) / cols;
  const y = box.y + ((row + 0.5) * box.height) / rows;
  await nb.page.mouse.move(x, y);
  await nb.page.mouse.move(x + 1, y + 1);
  await nb.page.mouse.click(x + 1, y + 1);
}

lab.test('patterns: apply a choice of columns, then a click on a cell shows the pair below', async (nb) => {
  await nb.run(FRAME);
  // more columns than the heatmap takes at once: the user chooses and applies
  await nb.run(`wide = pd.concat([df] + [pd.DataFrame({f"extra{i}": rng.normal(size=n)}) for i in range(100)], axis=1)
box = tbm.patterns(wide)`);
  const cell = await nb.run('box');
  await kernelCondition(nb, 'len(box.children) == 2', 'the column chooser');
  await cell.widget('.tabloom-columns-reducer');
  await nb.run(`reducer = box.children[1]
reducer.selection.value = ("size", "price", "kind")`);
  await cell.outputs.getByRole('button', { name: 'Update' }).click();
  await kernelCondition(nb, 'len(reducer.content_outlet.children) == 1 and len(reducer.content_outlet.children[0].children) == 3',
    'the scored heatmap');
  const plot = cell.outputs.locator('.js-plotly-plot').first();
  await plot.locator('.main-svg').first().waitFor({ state: 'visible' });
  await cell.outputs.getByText('Click on a heatmap cell to inspect the relationship').waitFor({ state: 'visible' });
  await cell.outputs.getByText(/Each cell shows the/).waitFor({ state: 'visible' });
  // the axes read size, price, kind: x from the left, y from the top
  assert.equal(await nb.eval(`h = reducer.content_outlet.children[0]
t = h.children[1].children[0].data[0]
print(list(t.x), list(t.y))`), "['size', 'price', 'kind'] ['kind', 'price', 'size']");
  await cell.screenshot('scores-patterns-heatmap');

  // the cell in column "price" and row "size" (the top row)
  await clickCell(nb, plot, 1, 3, 0, 3);
  await kernelCondition(nb, 'clicked == [("price", "size")]', 'the click on the cell (price, size)');
  await kernelCondition(nb, 'shown_loaded(h.children[2])', 'the pair view of the clicked cell');
  await cell.outputs.getByText('Click on a heatmap cell to inspect the relationship').waitFor({ state: 'hidden' });
  await cell.screenshot('scores-patterns-clicked');
});

lab.test('predictors list the columns best first; "show details" shows the pair view below', async (nb) => {
  await nb.run(FRAME);
  const cell = await nb.run('p = tbm.predictors(df, "price")\np');
  await kernelCondition(nb, `len(p.children[0].content_outlet.children) == 1 and any(
    type(c).__name__ == "HBox" for c in p.children[0].content_outlet.children[0].children)`, 'the scored predictors');
  const view = await cell.widget('.tabloom-embeddable');
  await cell.outputs.getByText("'price' is predicted with 1 feature").waitFor({ state: 'visible' });
  const rows = cell.outputs.getByText(/^\d\.\d{3} using '/);
  await rows.first().waitFor({ state: 'visible' });
  const texts = await rows.allInnerTexts();
  const scores = texts.map((t) => Number(t.split(' ')[0]));
  assert.deepEqual(scores, [...scores].sort((x, y) => y - x));
  assert.match(texts[0], /using '(size|kind)'/);
  await cell.screenshot('scores-predictors');

  await view.getByRole('button', { name: 'show details' }).first().click();
  await kernelCondition(nb, 'len(clicked) == 1 and clicked[0][1] == "price"', 'the details of the best predictor');
  await kernelCondition(nb, 'len(p.children[0].content_outlet.children[0].children[-1].children) == 1',
    'the details below the list');
  await kernelCondition(nb, 'shown_loaded(p.children[0].content_outlet.children[0].children[-1])',
    'the details built');
  await cell.outputs.locator('.tabloom-predictor-details > *').first().waitFor({ state: 'visible' });
  await cell.screenshot('scores-predictors-details');
});

lab.test('correlations span -1 to 1 and a cell click shows its pair', async (nb) => {
  await nb.run(FRAME);
  const cell = await nb.run('c = tbm.correlations(df)\nc');
  await kernelCondition(nb, 'len(c.children) == 3', 'the correlation view');
  const plot = cell.outputs.locator('.js-plotly-plot').first();
  await plot.locator('.main-svg').first().waitFor({ state: 'visible' });
  await cell.outputs.getByText('Pearson correlation').waitFor({ state: 'visible' });
  // numeric columns only; the colour bar runs from -1 to 1
  assert.equal(await nb.eval(`t = c.children[1].content_outlet.children[0].children[1].children[0].data[0]
print(list(t.x), t.zmin, t.zmax)`), "['size', 'price', 'noise'] -1 1");
  const ticks = await plot.locator('.colorbar text').allTextContents();
  assert.ok(ticks.some((t) => /^[−-]1(\.0)?$/.test(t.trim())) || ticks.some((t) => /^[−-]0\.5$/.test(t.trim())),
    `colour bar ticks: ${ticks}`);
  await cell.screenshot('scores-correlations');

  await clickCell(nb, plot, 0, 3, 1, 3);
  await kernelCondition(nb, 'clicked == [("size", "price")]', 'the click on the cell (size, price)');
  await kernelCondition(nb, 'shown_loaded(c.children[2])', 'the clicked pair shown');
  await cell.screenshot('scores-correlations-clicked');
});
