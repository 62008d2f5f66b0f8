// The charts' front-end code (plotly's bundle, about 5 MB) reaches a page once, whatever the
// number of charts a session shows: each further chart costs the page a small message, and no
// further module of the bundle's size is kept. A page reloaded later still draws every chart.
// The front end ships a copy of the code: a kernel whose plotly has the same one sends none, and
// a kernel with other code (another plotly), or a page whose copy fails to load, draws with the
// kernel's code.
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

/** Reloads the page counting what its kernel sends, with `routes` ([pattern, handler]) set up. */
async function reloadCounting(nb, routes = []) {
  await nb.page.addInitScript(COUNT_RECEIVED);
  for (const [pattern, handler] of routes) {
    await nb.page.route(pattern, handler);
  }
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

// The notebook saved and its page reloaded: its charts draw again, and so does a new one.
async function savedReloadedDrawsAgain(nb) {
  await nb.page.keyboard.press('Control+s');
  await nb.page.locator('.jp-mod-dirty').waitFor({ state: 'detached' }).catch(() => {});
  await nb.page.reload();
  await nb.page.locator('.jp-NotebookPanel:visible .jp-Notebook .jp-Cell').first().waitFor();
  await nb.waitForKernelIdle();
  await nb.page.locator(BAR).first().waitFor({ timeout: 120_000 });
  const again = await nb.run(CHARTS[1]);
  await chartDrawn(again);
}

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
  await savedReloadedDrawsAgain(nb);
});

// The kernel's digest of its plotly's code, which its figures name.
const KERNEL_DIGEST = `import hashlib, tabloom.helper.figure_widget as fw
print(hashlib.sha256(fw.bundle_source().encode("utf-8")).hexdigest())`;

const shipped = (nb) => nb.page.evaluate(() => globalThis.__tabloomShippedFigureCode?.digest ?? null);

lab.test('with the front end\'s copy of the code, a fresh kernel sends the page none of it', async (nb) => {
  await reloadCounting(nb);
  const digest = await nb.eval(KERNEL_DIGEST);
  assert.equal(await shipped(nb), digest, 'the front end ships the code of the kernel\'s plotly');
  await nb.run(SETUP);
  const cell = await nb.run(CHARTS[0]);
  await chartDrawn(cell);
  await nb.waitForKernelIdle();
  const size = await received(nb);
  assert.ok(size < 1_000_000, `the kernel sent the page ${size} bytes`);
  assert.deepEqual(await nb.page.evaluate(() => [...globalThis.__tabloomFigureModules.keys()]), [digest]);
});

// The front end's copy described with another digest: the copy of another plotly than the kernel's.
const ANOTHER_COPY = async (route) => {
  const response = await route.fetch();
  const manifest = await response.json();
  await route.fulfill({ response, json: { ...manifest, sha256: 'f'.repeat(64) } });
};
// The front end's copy not found.
const NO_COPY = (route) => route.fulfill({ status: 404, body: 'not here' });

const FALLBACKS = [
  ['the front end ships other code than the kernel\'s', [['**/figure-code.json*', ANOTHER_COPY]]],
  ['the front end\'s copy fails to load', [['**/plotly-widget.*.js*', NO_COPY]]]
];

for (const [why, routes] of FALLBACKS) {
  lab.test(`where ${why}, the charts draw with the kernel's code, also in a page reloaded later`, async (nb) => {
    await reloadCounting(nb, routes);
    const digest = await nb.eval(KERNEL_DIGEST);
    await nb.run(SETUP);
    const cell = await nb.run(CHARTS[0]);
    await chartDrawn(cell);
    await nb.waitForKernelIdle();
    assert.ok((await received(nb)) > 4_000_000, 'the kernel sent the page its code');
    // the kernel's code evaluated once (beside the other copy's own, where the page took it)
    const keys = await nb.page.evaluate(() => [...globalThis.__tabloomFigureModules.keys()]);
    assert.ok(keys.includes(digest) && keys.every((key) => key === digest || key === 'f'.repeat(64)), `${keys}`);
    // a later chart takes the same evaluation
    const next = await nb.run(CHARTS[2]);
    await chartDrawn(next);
    // reloaded, the page asks the kernel again, and the charts of the notebook draw
    await savedReloadedDrawsAgain(nb);
  });
}
