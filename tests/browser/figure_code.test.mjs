// The charts' front-end code (plotly's bundle, about 5 MB) reaches a page once, whatever the
// number of charts a session shows: each further chart costs the page a small message, and no
// further module of the bundle's size is kept. A page reloaded later still draws every chart.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';

const lab = useLab();

// The bytes a page receives on its kernel's sockets, counted from the page's (re)load on.
const COUNT_RECEIVED = () => {
  const counts = { received: 0 };
  window.__tbmReceived = counts;
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      if (String(args[0]).includes('/api/kernels/')) {
        this.addEventListener('message', (event) => {
          counts.received += typeof event.data === 'string' ? event.data.length : event.data?.byteLength ?? 0;
        });
      }
    }
  };
};

async function reloadCounting(nb) {
  await nb.page.addInitScript(COUNT_RECEIVED);
  await nb.page.reload();
  await nb.page.locator('.jp-NotebookPanel:visible .jp-Notebook .jp-Cell').first().waitFor();
  await nb.waitForKernelIdle();
}

const SETUP = `import numpy as np, pandas as pd
import tabloom as tbm
df = pd.DataFrame({"a": np.arange(200.0) % 17, "b": np.arange(200.0) % 5, "c": [f"k{i % 4}" for i in range(200)]})`;

const CHARTS = [`tbm.plot(df, "a")`, `tbm.plot(df, "b")`, `tbm.plot(df, "a", "b")`, `tbm.plot(df, "c", "a")`];

const received = (nb) => nb.page.evaluate(() => window.__tbmReceived.received);
const BAR = '.js-plotly-plot .barlayer .bars path, .js-plotly-plot .scatterlayer .trace, .js-plotly-plot .boxlayer .trace';

async function chartDrawn(cell) {
  await cell.locator.locator(BAR).first().waitFor({ timeout: 120_000 });
}

lab.test('charts after the first send the page no copy of the figure code', async (nb) => {
  await reloadCounting(nb);
  await nb.run(SETUP);
  const sizes = [];
  for (const code of CHARTS) {
    const start = await received(nb);
    const cell = await nb.run(code);
    await chartDrawn(cell);
    await nb.waitForKernelIdle();
    sizes.push((await received(nb)) - start);
  }
  // the first chart of the page may bring the code (5 MB); none of the later ones does
  for (const [i, size] of sizes.slice(1).entries()) {
    assert.ok(size < 1_000_000, `${CHARTS[i + 1]} sent the page ${size} bytes`);
  }
  // the page evaluated the code once; the kernel holds it in one widget, whatever the charts
  assert.equal(await nb.page.evaluate(() => globalThis.__tabloomFigureModules.size), 1);
  assert.equal(
    await nb.eval(
      `print(len([w for w in __import__("ipywidgets").widgets.widget._instances.values() if type(w).__name__ == "AnyWidget"]))`
    ),
    '1'
  );
});

lab.test('a page reloaded later draws the charts with the code of the kernel it meets again', async (nb) => {
  await nb.run(SETUP);
  const cell = await nb.run(CHARTS[0]);
  await chartDrawn(cell);
  await nb.page.keyboard.press('Control+s');
  await nb.page.locator('.jp-mod-dirty').waitFor({ state: 'detached' }).catch(() => {});
  await nb.page.reload();
  await nb.page.locator('.jp-NotebookPanel:visible .jp-Notebook .jp-Cell').first().waitFor();
  await nb.waitForKernelIdle();
  await nb.page.locator(BAR).first().waitFor({ timeout: 120_000 });
  // and a new chart of the reloaded page draws too
  const again = await nb.run(CHARTS[1]);
  await chartDrawn(again);
});
