// The first chart of a fresh kernel, run right after the cell that imports the package, is
// drawn every time: twenty times in a row, each in a fresh kernel, with the page's store of the
// charts' front-end code emptied before each (as in a page that has never drawn a chart), so
// that the kernel's warm-up and the first figure meet as they do in a new notebook.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { until } from './steps.mjs';

const lab = useLab();

const RUNS = 20;

const IMPORT = `import pandas as pd
import tabloom as tbm
df = pd.read_csv(tbm.titanic_csv)`;

// Whether the cell holds a histogram with a bar drawn.
const barDrawn = (cell) => {
  const bar = cell.querySelector('.js-plotly-plot .barlayer .bars path');
  const d = bar?.getAttribute('d') || '';
  return d.length > 0 && d !== 'M0,0Z';
};

lab.test(
  `the first chart after the import cell is drawn in each of ${RUNS} fresh kernels`,
  async (nb) => {
    for (let run = 1; run <= RUNS; run++) {
      if (run > 1) {
        await nb.restartKernel();
      }
      // the page forgets the charts' code: the next figure evaluates it anew
      await nb.page.evaluate(() => globalThis.__tabloomFigureModules?.clear());
      await nb.run(IMPORT);
      const cell = await nb.run(`tbm.plot(df, 'Age')`);
      assert.equal(await cell.errorText(), '', `run ${run}: the cell failed`);
      await cell.widget('.js-plotly-plot');
      await until(`the chart of run ${run} drawn`, () => cell.locator.evaluate(barDrawn));
    }
  },
  { timeout: 1_800_000 }
);
