// Helpers of the plot creator tests: opening the plot creator of the sample data, finding a
// setting's row, choosing the figure type, adding a property from the search, and waiting for
// the kernel's figure code.
import { choose, kernelCondition, until } from './steps.mjs';

const SHOW = `import tabloom as tbm
from tabloom.datasets import get_titanic_df
df = get_titanic_df()
tbm.show(df)`;

// the plot creator of the notebook, from the kernel's side, as `builder`
const BUILDER = `import gc
from tabloom.views.figure_builder import FigureBuilder
(builder,) = [b for b in gc.get_objects() if isinstance(b, FigureBuilder)]`;

export const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
export const exactly = (text) => new RegExp(`^${escapeRegExp(text)}$`);

/** Shows the titanic frame, opens "Plot creator" from the search; `shot(name)` pictures it. */
export async function openPlotCreator(nb, { height = 1200 } = {}) {
  await nb.page.setViewportSize({ width: 1400, height });
  const cell = await nb.run(SHOW);
  await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('891 rows × 12 columns').waitFor();
  const search = ui.getByPlaceholder('Search transformations');
  await search.click();
  await search.fill('Plot creator');
  const item = nb.page.locator('.ts-dropdown:visible .option').filter({ hasText: 'Plot creator' }).first();
  await item.waitFor();
  await item.click();
  const creator = ui.locator('.tabloom-plot-creator');
  await creator.waitFor();
  await nb.eval(BUILDER);
  const shot = async (name) => {
    await creator.scrollIntoViewIfNeeded();
    await cell.screenshot(name);
  };
  return { creator, shot };
}

/** The row of the setting whose name label reads `name` (the last one when several do). */
export function row(nb, creator, name) {
  return creator
    .locator('.widget-hbox')
    .filter({ has: nb.page.locator('.widget-html', { hasText: exactly(name) }) })
    .filter({ hasNot: nb.page.locator('.tabloom-plot-creator') })
    .last();
}

/** The control of the row's dropdown (the `index`th of its dropdowns). */
export const control = (r, index = 0) => r.locator('.ts-control').nth(index);

export async function chooseFigureType(nb, creator, name) {
  const select = creator.locator('.tabloom-singleselect .ts-control').first();
  await choose(nb, select, name);
  await kernelCondition(nb, `builder.get_figure_type_name() == ${JSON.stringify(name)}`, `the figure type ${name}`);
}

/** Adds the property `name` through the property search and returns its row. */
export async function addProperty(nb, creator, name) {
  const search = creator.getByPlaceholder('Search properties');
  await search.click();
  await search.fill(name);
  const option = nb.page
    .locator('.tabloom-select-dropdown:visible .option')
    .filter({ has: nb.page.locator('.tabloom-select-label', { hasText: exactly(name) }) })
    .first();
  await option.waitFor({ state: 'visible' });
  await option.click();
  const added = row(nb, creator, name);
  await added.waitFor();
  // the kernel has taken the pick: the search holds no choice
  const picks = creator.locator('.tabloom-multiselect', { has: nb.page.getByPlaceholder('Search properties') }).locator('.item');
  await until(`the search emptied of ${name}`, async () => (await picks.count()) === 0);
  await nb.page.keyboard.press('Escape');
  return added;
}

/** Waits until the kernel's figure code holds every text of `pieces` and none of `without`, and the page draws a figure. */
export async function figureWith(nb, creator, pieces, without = []) {
  const condition = [
    ...pieces.map((p) => `${JSON.stringify(p)} in (builder._last_code or "")`),
    ...without.map((p) => `${JSON.stringify(p)} not in (builder._last_code or "")`),
  ].join(' and ');
  await kernelCondition(nb, condition, `the figure code with ${pieces.join(', ')}`);
  await creator.locator('.js-plotly-plot .main-svg').first().waitFor();
}
