// The style settings of the plot creator as a new user tries them on the sample data: a scatter
// coloured by sex with a colour for each value, a symbol for one port, an own colour theme and
// an order of the sexes; a line chart with a line-dash theme and renamed column labels, which
// then walks through every figure type. The figure follows each change.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import {
  addProperty,
  chooseFigureType,
  control,
  escapeRegExp,
  figureWith,
  openPlotCreator,
  row,
} from './plot_creator_steps.mjs';
import { choose, kernelCondition, until } from './steps.mjs';

const lab = useLab();

// an add button: its name starts with the glyph of its icon
const addButton = (r, text) => r.getByRole('button', { name: new RegExp(`^\\W*${escapeRegExp(text)}$`) });

/** Types `text` into the field and presses Enter, which asks for the figure. */
async function enter(field, text) {
  await field.fill(text);
  await field.press('Enter');
}

/** Adds rows with the add button until the row block has `count` fields with the placeholder. */
async function fields(r, placeholder, count, addText) {
  const found = r.getByPlaceholder(placeholder, { exact: true });
  while ((await found.count()) < count) {
    const before = await found.count();
    await addButton(r, addText).click();
    await until(`a new field "${placeholder}"`, async () => (await found.count()) > before);
  }
  return found;
}

async function traceStyles(nb) {
  const text = await nb.eval(`fig = builder.result_renderer.result_object
print({t.name: (t.marker.color, t.marker.symbol) for t in fig.data})`);
  return text;
}

lab.test('a scatter with colours and a symbol per value, an own theme and an order of the sexes', async (nb) => {
  const { creator, shot } = await openPlotCreator(nb, { height: 1400 });
  await choose(nb, control(row(nb, creator, 'xAxis')), 'Age');
  await choose(nb, control(row(nb, creator, 'yAxis')), 'Fare');
  await nb.page.keyboard.press('Escape');
  await figureWith(nb, creator, ["px.scatter(df, x='Age', y='Fare')"]);

  await choose(nb, control(await addProperty(nb, creator, 'Color')), 'Sex');
  await figureWith(nb, creator, ["color='Sex'"]);

  const colours = await addProperty(nb, creator, 'Color: style for discrete value');
  await colours.getByText('This requires that you added the').waitFor();
  const keys = await fields(colours, 'Column value', 2, 'add');
  const values = colours.getByPlaceholder('Color e.g. #228b22 or green');
  await keys.nth(0).fill('female');
  await enter(values.nth(0), 'darkorange');
  await keys.nth(1).fill('male');
  await enter(values.nth(1), '#228b22');
  await figureWith(nb, creator, ["color_discrete_map={'female': 'darkorange', 'male': '#228b22'}"]);
  const styles = await traceStyles(nb);
  assert.match(styles, /'female': \('darkorange'/);
  assert.match(styles, /'male': \('#228b22'/);

  await choose(nb, control(await addProperty(nb, creator, 'Mark: shape')), 'Embarked');
  const symbols = await addProperty(nb, creator, 'Mark: style for value');
  await choose(nb, control(symbols), 'diamond-open');
  await enter(symbols.getByPlaceholder('Column value'), 'Q');
  await figureWith(nb, creator, ["symbol='Embarked'", "symbol_map={'Q': 'diamond-open'}"]);

  // an own colour theme: the map above colours the sexes, the theme whatever it leaves out
  const theme = await addProperty(nb, creator, 'Color: discrete theme');
  await choose(nb, control(theme), 'Custom hex or css color sequence');
  const themeColours = await fields(theme, 'Color e.g. #228b22 or green', 2, 'add');
  await themeColours.nth(0).fill('crimson');
  await enter(themeColours.nth(1), 'navy');
  await figureWith(nb, creator, ["color_discrete_sequence=['crimson', 'navy']"]);

  const orders = await addProperty(nb, creator, 'Figure: category orders');
  await orders.getByPlaceholder('Column name').fill('Sex');
  const order = await fields(orders, 'Column value', 2, 'add column value');
  await order.nth(0).fill('male');
  await enter(order.nth(1), 'female');
  await figureWith(nb, creator, ["category_orders={'Sex': ['male', 'female']}"]);
  assert.equal(
    await nb.eval(`names = [t.name for t in builder.result_renderer.result_object.data]
print(max(i for i, n in enumerate(names) if n.startswith('male')) < min(i for i, n in enumerate(names) if n.startswith('female')))`),
    'True',
  );
  await shot('plot-creator-style-scatter');

  // a key that names no value of the colour column is said so in its row
  await enter(keys.nth(1), 'Male');
  await colours.getByText("These keys fit no value of the column Sex: 'Male'").waitFor();
  await shot('plot-creator-style-unmatched-key');
});

lab.test('a line chart with a line-dash theme and renamed labels, then every figure type', async (nb) => {
  const { creator, shot } = await openPlotCreator(nb, { height: 1400 });
  await chooseFigureType(nb, creator, 'Line');
  await choose(nb, control(row(nb, creator, 'xAxis')), 'PassengerId');
  await choose(nb, control(row(nb, creator, 'yAxis')), 'Fare');
  await nb.page.keyboard.press('Escape');
  await choose(nb, control(await addProperty(nb, creator, 'Line type')), 'Pclass');
  await figureWith(nb, creator, ["line_dash='Pclass'"]);

  const theme = await addProperty(nb, creator, 'Line type: theme');
  await addButton(theme, 'add').click();
  await until('two dash dropdowns', async () => (await theme.locator('.ts-control').count()) === 2);
  await choose(nb, control(theme, 0), 'dot');
  await choose(nb, control(theme, 1), 'longdash');
  await figureWith(nb, creator, ["line_dash_sequence=['dot', 'longdash']"]);
  const dashes = await nb.eval(`print(sorted((t.name, t.line.dash) for t in builder.result_renderer.result_object.data))`);
  // the dashes go to the classes in the order they first appear: 3, 1, 2
  assert.equal(dashes, "[('1', 'longdash'), ('2', 'dot'), ('3', 'dot')]");

  const labels = await addProperty(nb, creator, 'Figure: column labels');
  const old = await fields(labels, 'Old column value', 2, 'add');
  const renamed = labels.getByPlaceholder('New column name');
  await old.nth(0).fill('PassengerId');
  await enter(renamed.nth(0), "Passenger's number");
  await old.nth(1).fill('Pclass');
  await enter(renamed.nth(1), 'Class');
  await figureWith(nb, creator, [`labels={'PassengerId': "Passenger's number", 'Pclass': 'Class'}`]);
  await creator.locator('.js-plotly-plot').getByText("Passenger's number").first().waitFor();
  await creator.locator('.js-plotly-plot').getByText('Class', { exact: true }).first().waitFor();
  await shot('plot-creator-style-line');

  // the styles stay in their rows as the figure type changes; a type that lacks them draws without
  await everyFigureType(nb, creator, shot);
});

const REQUIRED = {
  Scatter: [['xAxis', 'Age'], ['yAxis', 'Fare']],
  Line: [['xAxis', 'PassengerId'], ['yAxis', 'Fare']],
  Area: [['xAxis', 'PassengerId'], ['yAxis', 'Fare']],
  Bar: [['xAxis', 'Sex'], ['yAxis', 'Fare']],
  Histogram: [['xAxis', 'Age']],
  Box: [['yAxis', 'Age']],
  Violin: [['yAxis', 'Age']],
  Strip: [['yAxis', 'Age']],
  Pie: [['Pie chart: sector label', 'Embarked']],
  Treemap: [['Treemap: hierarchy', 'Sex'], ['Treemap: hierarchy', 'Pclass']],
  Sunburst: [['Treemap: hierarchy', 'Sex'], ['Treemap: hierarchy', 'Pclass']],
  'Density heatmap': [['xAxis', 'Age'], ['yAxis', 'Fare']],
  'Density contour': [['xAxis', 'Age'], ['yAxis', 'Fare']],
  '3D scatter': [['xAxis', 'Age'], ['yAxis', 'Fare'], ['zAxis', 'Pclass']],
  'Scatter matrix': [],
  Candlestick: [],
};

async function everyFigureType(nb, creator, shot) {
  for (const [figureType, required] of Object.entries(REQUIRED)) {
    await chooseFigureType(nb, creator, figureType);
    for (const [name, column] of required) {
      // a setting that the type before required too keeps its choice
      const select = control(row(nb, creator, name));
      if (!(await select.innerText()).includes(column)) {
        await choose(nb, select, column);
        await nb.page.keyboard.press('Escape');
      }
    }
    if (figureType === 'Candlestick') {
      const properties = row(nb, creator, 'Candlestick properties');
      await choose(nb, control(properties, 0), 'PassengerId');
      for (const index of [1, 2, 3, 4]) {
        await choose(nb, control(properties, index), 'Fare');
      }
    }
    // the figure of the code just built is shown (not the one of the type before)
    await kernelCondition(
      nb,
      `builder._last_code is not None and builder.result_renderer.final_code == builder._last_code.strip() and ` +
        `builder.result_renderer.result_object is not None and ` +
        `builder.result_renderer.result_outlet.children == (builder.result_renderer.result_object,)`,
      `a ${figureType} figure`,
    );
    await creator.locator('.js-plotly-plot .main-svg').first().waitFor();
    await shot(`plot-creator-type-${figureType.replace(/ /g, '-').toLowerCase()}`);
  }
}
