// The interface in JupyterLab's dark, light and high-contrast themes: every text of a column
// summary, the notices (info, warning, error), a pair view, the grid, a step dialog and the
// history reads on the ground it stands on (WCAG's 4.5:1, 3:1 for large text), in a page that
// opened in the dark theme and after each change of theme with the outputs in place; Notebook 7
// the same. The ground of a text is found by walking up from it to the first element with an
// opaque background colour, with every colour and gradient (a data bar) on the way laid over it:
// a text over a bar must read on the bar and beside it.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { openFromSearch, until } from './steps.mjs';

// A JupyterLab of this file's own: the theme a page chooses is kept in the server's settings.
const lab = useLab({ theme: 'JupyterLab Dark' });

const DARK = 'JupyterLab Dark';
const LIGHT = 'JupyterLab Light';
const HIGH_CONTRAST = 'JupyterLab Dark High Contrast';

const SHOW = `import plotly.express as px
gapminder = px.data.gapminder()
tbm.show(gapminder)`;

// The grid's two header lines are 22 px each; its row header is 64 px wide (see grid.test.mjs).
const HEADER_LINE = 22;
const ROW_HEADER = 64;

// What a click on a column's name in the grid does: the summary of "lifeExp" opens as a tab.
const OPEN_SUMMARY = `import gc
from tabloom.frame_keeper import FrameKeeper
(keeper,) = [k for k in gc.get_objects() if isinstance(k, FrameKeeper)]
keeper.zavirozi.create_tablo_callback_handler()({"type": "tbm_column_retitle", "field": "lifeExp"})`;

/** Chooses `theme` in the Settings menu (the command apputils:change-theme) and waits until it is in. */
async function chooseTheme(nb, theme) {
  const page = nb.page;
  if ((await page.evaluate(() => document.body.dataset.jpThemeName)) === theme) {
    return;
  }
  await page.locator('.lm-MenuBar-item', { hasText: /^Settings$/ }).click();
  const menu = page.locator('.lm-Menu:visible');
  await menu.locator('.lm-Menu-item', { hasText: /^Theme/ }).first().hover();
  await menu.locator('.lm-Menu-item', { hasText: new RegExp(`^${theme}$`) }).click();
  await page.waitForFunction((name) => document.body.dataset.jpThemeName === name, theme);
  await page.keyboard.press('Escape');
}

/**
 * The texts under the elements `roots` (locators) whose contrast with their ground is below
 * WCAG's least: [{text, ratio, least, color, ground}], and the texts read (to show that the
 * texts meant were there). Texts in figures (SVG: plotly's template) and of disabled controls
 * are left out.
 */
async function contrastFaults(roots) {
  const handles = [];
  for (const root of roots) handles.push(...(await root.elementHandles()));
  assert.ok(handles.length > 0, 'no element to read the texts of');
  return handles[0].evaluate((_, elements) => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 1;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    // any CSS colour as [r, g, b, a] (0..255, alpha 0..1), as the browser draws it
    const rgba = (value) => {
      ctx.clearRect(0, 0, 1, 1);
      ctx.fillStyle = 'rgba(0, 0, 0, 0)';
      ctx.fillStyle = value;
      ctx.fillRect(0, 0, 1, 1);
      const d = ctx.getImageData(0, 0, 1, 1).data;
      return [d[0], d[1], d[2], d[3] / 255];
    };
    const over = ([r, g, b, a], [R, G, B]) => [r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a)];
    const channel = (c) => {
      const s = c / 255;
      return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    };
    const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    const ratio = (x, y) => {
      const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
      return (hi + 0.05) / (lo + 0.05);
    };
    // the colours of a gradient's stops: its arguments at the top level, each without its position
    const gradientStops = (image) => {
      const stops = [];
      for (const match of image.matchAll(/gradient\(/g)) {
        let depth = 0;
        let start = match.index + match[0].length;
        const args = [];
        for (let i = start; i < image.length; i++) {
          const c = image[i];
          if (c === '(') depth++;
          else if (c === ')' && depth-- === 0) {
            args.push(image.slice(start, i));
            break;
          } else if (c === ',' && depth === 0) {
            args.push(image.slice(start, i));
            start = i + 1;
          }
        }
        for (const arg of args) {
          const text = arg.trim().replace(/(\s+-?[\d.]+(%|px|deg|em)?)+$/, '');
          if (/^(to |[\d.-]+deg)/.test(text)) continue;
          stops.push(rgba(text));
        }
      }
      return stops;
    };
    const key = (c) => c.map(Math.round).join(',');
    // every ground the element's text may stand on
    const grounds = (el) => {
      const layers = [];
      for (let node = el; node && node.nodeType === 1; node = node.parentElement) {
        const style = getComputedStyle(node);
        const color = rgba(style.backgroundColor);
        const stops = style.backgroundImage.includes('gradient') ? gradientStops(style.backgroundImage) : [];
        layers.push({ color, stops });
        if (color[3] >= 1) break;
      }
      let found = [[255, 255, 255]];
      for (const { color, stops } of layers.reverse()) {
        if (color[3] > 0) found = found.map((g) => over(color, g));
        if (stops.length) {
          const seeThrough = stops.some((s) => s[3] < 1);
          found = found.flatMap((g) => [...(seeThrough ? [g] : []), ...stops.map((s) => over(s, g))]);
        }
        found = [...new Map(found.map((g) => [key(g), g])).values()];
      }
      return found;
    };
    const faults = [];
    const read = [];
    for (const root of elements) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.data.trim();
        const el = node.parentElement;
        if (!text || !el || el.closest('svg, script, style, :disabled, [aria-disabled="true"]')) continue;
        const style = getComputedStyle(el);
        if (style.visibility !== 'visible') continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        if (![...range.getClientRects()].some((r) => r.width > 0 && r.height > 0)) continue;
        let opacity = 1;
        for (let up = el; up; up = up.parentElement) opacity *= Number(getComputedStyle(up).opacity);
        if (opacity === 0) continue;
        const size = parseFloat(style.fontSize);
        const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
        const least = large ? 3 : 4.5;
        const [r, g, b, a] = rgba(style.color);
        read.push(text);
        for (const ground of grounds(el)) {
          const shown = over([r, g, b, a * opacity], ground);
          const value = ratio(shown, ground);
          if (value < least) {
            const path = [];
            for (let up = el; up && up !== root && path.length < 3; up = up.parentElement) {
              path.push(`${up.tagName.toLowerCase()}${up.classList.length ? '.' + [...up.classList].join('.') : ''}`);
            }
            faults.push({
              text: text.slice(0, 60),
              ratio: Math.round(value * 100) / 100,
              least,
              color: style.color,
              ground: key(ground),
              in: path.join(' < ')
            });
          }
        }
      }
    }
    return { faults, read };
  }, handles);
}

/** The outputs of a cell, without JupyterLab's prompt beside them. */
const outputsOf = (cell) => cell.locator.locator('.jp-OutputArea-output');

/** Asserts that every text under `roots` reads on its ground; `expected`: texts that must be among them. */
async function assertReadable(roots, expected, where) {
  const { faults, read } = await contrastFaults(roots);
  const all = read.join('\n');
  for (const text of expected) {
    assert.ok(all.includes(text), `${where}: the text "${text}" was not read (read: ${read.slice(0, 40).join(' | ')})`);
  }
  assert.deepEqual(faults, [], `${where}: texts that do not read on their ground`);
}

/**
 * The grid draws on a canvas: each band of it (the names, the types, the row labels, the
 * cells) has a ground (its most common colour) and text drawn on it; the text's strongest
 * pixel must stand out from the ground as far as WCAG asks of text. Returns the grounds'
 * luminances, to tell the theme the grid follows.
 */
async function gridContrast(grid) {
  return grid.evaluate(
    (host, geometry) => {
      const canvas = [...host.querySelectorAll('canvas')].find((c) => c.width > 0 && c.height > 0);
      const scale = canvas.width / canvas.getBoundingClientRect().width;
      const ctx = canvas.getContext('2d');
      const channel = (c) => {
        const s = c / 255;
        return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      };
      const luminance = (r, g, b) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
      const band = (x, y, width, height) => {
        const data = ctx.getImageData(Math.round(x * scale), Math.round(y * scale), Math.round(width * scale), Math.round(height * scale)).data;
        const counts = new Map();
        for (let i = 0; i < data.length; i += 4) {
          const k = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
          counts.set(k, (counts.get(k) ?? 0) + 1);
        }
        const ground = [...counts.entries()].sort((p, q) => q[1] - p[1])[0][0];
        const lg = luminance(ground >> 16, (ground >> 8) & 255, ground & 255);
        let best = 1;
        for (const k of counts.keys()) {
          const l = luminance(k >> 16, (k >> 8) & 255, k & 255);
          best = Math.max(best, (Math.max(l, lg) + 0.05) / (Math.min(l, lg) + 0.05));
        }
        return { ground: lg, contrast: Math.round(best * 100) / 100 };
      };
      const { line, rowHeader } = geometry;
      const width = canvas.getBoundingClientRect().width;
      return {
        names: band(rowHeader + 2, 2, width - rowHeader - 4, line - 4),
        types: band(rowHeader + 2, line + 2, width - rowHeader - 4, line - 4),
        rowLabels: band(2, 2 * line + 2, rowHeader - 4, 5 * line),
        cells: band(rowHeader + 2, 2 * line + 2, width - rowHeader - 4, 5 * line)
      };
    },
    { line: HEADER_LINE, rowHeader: ROW_HEADER }
  );
}

async function assertGridReadable(grid, theme) {
  const bands = await gridContrast(grid);
  for (const [name, { ground, contrast }] of Object.entries(bands)) {
    assert.ok(contrast >= 4.5, `${theme}: the grid's ${name} stand out ${contrast}:1 from their ground`);
    // the grid is drawn in the theme's colours, a dark ground in a dark theme
    assert.equal(ground < 0.2, theme !== LIGHT, `${theme}: the grid's ${name} have a ground of luminance ${ground}`);
  }
}

lab.test('the interface reads in the dark, light and high-contrast themes', async (nb) => {
  const page = nb.page;
  await page.setViewportSize({ width: 1400, height: 1100 });
  assert.equal(await page.evaluate(() => document.body.dataset.jpThemeName), DARK);

  // an error notice: a frame that no variable holds
  const unassigned = await nb.run('import pandas as pd\nimport tabloom as tbm\ntbm.show(pd.DataFrame({"a": [1]}))');
  const errorNotice = unassigned.locator.locator('.tabloom-notification-error');
  await errorNotice.waitFor();

  // the interface: its info banner, the grid (a step dialog and the history beside it come below)
  const cell = await nb.run(SHOW);
  const grid = await cell.widget('.tabloom-grid .lm-DataGrid');
  const ui = cell.locator;
  await ui.getByText('1,704 rows × 8 columns').waitFor();
  await ui.locator('.tabloom-notification-info', { hasText: 'Pro Tip' }).waitFor();
  const mainTab = ui.locator('.tabloom-tab').first();

  // a column summary as a tab of the interface: its small table, statistics and value counts with their bars
  await nb.eval(OPEN_SUMMARY);
  const summaryTab = ui.locator('.tabloom-tab', { hasText: 'lifeExp' });
  await summaryTab.waitFor({ state: 'visible' });
  const summary = ui.locator('.tabloom-min-height-for-tab-viewables:visible').last();
  await summary.locator('h4', { hasText: '"lifeExp"' }).waitFor();
  await summary.locator('.tabloom-styled-df').first().getByText('Pandas dtype').waitFor();
  await summary.locator('.widget-output', { hasText: 'Statistics' }).waitFor();
  await summary.locator('.widget-output', { hasText: 'Value counts' }).waitFor();

  // a text column: all its value counts, its names beside bars
  const continent = await nb.run("tbm.plot(gapminder, 'continent')");
  const counts = continent.locator.getByText('All value counts of column');
  await counts.waitFor();

  // a pair view with its warning notice (a column of many values is cut to its most common ones)
  const pair = await nb.run("tbm.plot(gapminder, 'country', 'lifeExp')");
  await pair.locator.locator('.tabloom-notification-warning').waitFor();

  const summaryTexts = ['"lifeExp"', 'Pandas dtype', 'Valid', 'Uniques', 'Missing values', 'Statistics', 'Median', 'Value counts', 'Positive values'];
  const check = async (theme) => {
    await summaryTab.click();
    await summary.locator('h4', { hasText: '"lifeExp"' }).waitFor({ state: 'visible' });
    await assertReadable([outputsOf(cell)], summaryTexts, `${theme}, column summary`);
    await cell.screenshot(`themes-${theme}-summary`);
    await mainTab.click();
    await openFromSearch(nb, ui, 'Sort rows', 'Sort rows');
    await assertReadable([outputsOf(cell)], ['Pro Tip', 'Sort rows', 'Execute'], `${theme}, interface with a dialog`);
    // a choice box being typed in keeps its choice readable
    const order = ui.locator('.tabloom-side-window .tabloom-singleselect .ts-control').first();
    await order.click();
    await ui.locator('.tabloom-side-window .tabloom-singleselect .ts-wrapper.input-active').first().waitFor();
    await assertReadable([order], ['ascending'], `${theme}, a choice box typed in`);
    await page.keyboard.press('Escape');
    await assertGridReadable(grid, theme);
    await cell.screenshot(`themes-${theme}-interface`);
    await ui.getByRole('button', { name: 'History' }).click();
    await ui.locator('.tabloom-steps').first().waitFor();
    await assertReadable([outputsOf(cell)], ['No transformations yet'], `${theme}, history`);
    await assertReadable([outputsOf(unassigned)], ['tbm.show', 'Please assign the dataframe'], `${theme}, error notice`);
    await assertReadable([outputsOf(continent)], ['All value counts of column', 'Africa'], `${theme}, value counts`);
    await assertReadable([outputsOf(pair)], ['has many unique values'], `${theme}, pair view`);
    await unassigned.screenshot(`themes-${theme}-error`);
    await continent.screenshot(`themes-${theme}-value-counts`);
    await pair.screenshot(`themes-${theme}-pair-view`);
  };

  await check(DARK);

  // the outputs in place follow a change of theme
  for (const theme of [LIGHT, HIGH_CONTRAST]) {
    await chooseTheme(nb, theme);
    await check(theme);
  }
});

lab.test('the exploration views and the plot creator read in the dark theme', async (nb) => {
  const page = nb.page;
  await page.setViewportSize({ width: 1400, height: 1100 });
  await chooseTheme(nb, DARK);
  const frame = await nb.run(`import plotly.express as px
import tabloom as tbm
tips = px.data.tips()
tbm.glimpse(tips)`);
  await frame.locator.getByText('Distinct values').waitFor();
  await frame.locator.locator('.tabloom-glimpse-row', { hasText: 'total_bill' }).waitFor();
  // the glimpse's figures are exact, no longer estimates
  await until('the exact figures of the glimpse', async () => (await frame.locator.locator('.tabloom-glimpse-estimate').count()) === 0);
  const patterns = await nb.run('tbm.patterns(tips)');
  await patterns.locator.getByText('Click on a heatmap cell to inspect the relationship').waitFor({ state: 'visible' });
  const correlations = await nb.run('tbm.correlations(tips)');
  await correlations.locator.getByText('Pearson correlation').waitFor({ state: 'visible' });
  const histogram = await nb.run("tbm.plot(tips, 'tip')");
  await histogram.locator.getByText('Bin width:').first().waitFor({ state: 'visible' });
  await histogram.locator.locator('.js-plotly-plot .main-svg').first().waitFor({ state: 'visible' });

  const shown = await nb.run('tbm.show(tips)');
  const ui = shown.locator;
  await shown.widget('.tabloom-grid .lm-DataGrid');
  await ui.getByRole('button', { name: 'Create plot' }).click();
  const creator = ui.locator('.tabloom-plot-creator:visible');
  await creator.getByText('Add property').waitFor();
  await creator.getByText('Please set the required properties').waitFor({ state: 'visible' });

  await assertReadable([outputsOf(frame)], ['Distinct values', 'total_bill'], 'glimpse');
  await assertReadable([outputsOf(patterns)], ['Click on a heatmap cell to inspect the relationship'], 'patterns');
  await assertReadable([outputsOf(correlations)], ['Pearson correlation'], 'correlations');
  await assertReadable([outputsOf(histogram)], ['Min:', 'Max:', 'Bin width:', 'Statistics'], 'histogram');
  await assertReadable([outputsOf(shown)], ['Figure type', 'Add property', 'Please set the required properties'], 'plot creator');
  for (const [name, cell] of Object.entries({ glimpse: frame, patterns, correlations, histogram, creator: shown })) {
    await cell.screenshot(`themes-dark-${name}`);
  }
});

lab.test(
  'Notebook 7: a column summary and the notices read in the dark theme',
  async (nb) => {
    await nb.page.setViewportSize({ width: 1400, height: 1100 });
    await until('the dark theme', async () => (await nb.page.evaluate(() => document.body.dataset.jpThemeName)) === DARK);
    const cell = await nb.run(`import pandas as pd
import plotly.express as px
import tabloom as tbm
gapminder = px.data.gapminder()
tbm.plot(gapminder, 'lifeExp')`);
    const view = cell.locator;
    await view.locator('.tabloom-styled-df').first().getByText('Pandas dtype').waitFor();
    await view.locator('.widget-output', { hasText: 'Statistics' }).waitFor();
    const pair = await nb.run("tbm.plot(gapminder, 'country', 'lifeExp')");
    await pair.locator.locator('.tabloom-notification-warning').waitFor();
    await assertReadable([outputsOf(cell), outputsOf(pair)], ['Pandas dtype', 'Statistics', 'has many unique values'], 'Notebook 7');
    await cell.screenshot('themes-notebook-dark-summary');
  },
  { app: 'notebook' }
);
