// The steps that the page benchmarks (bench/bench_*.mjs) share: waiting on the page, the
// first view of a cell as the page draws it, medians and the end of a run. Not a benchmark
// itself: scripts/benchmarks.sh runs bench/bench_*.mjs only.

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The middle one of the finite values (the lower of the two middle ones); NaN for none. */
export function median(values) {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return v.length ? v[Math.floor((v.length - 1) / 2)] : NaN;
}

/** A time for the tables: whole milliseconds, or a dash for none. */
export const ms = (x) => (Number.isFinite(x) ? `${Math.round(x)} ms` : '—');

/**
 * Reads `read` in the page every 50 ms until `done` holds for what it gave, and gives that;
 * past `timeoutMs` throws "timed out waiting for <what>".
 */
export async function waitInPage(page, read, done, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(read);
    if (done(value)) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// In the page, from the next Shift+Enter on: the times (ms after it) of the reply (the cell's
// prompt numbered) and of the first frame in which the cell's output shows an inked grid (dark
// pixels in its canvas below the headers) or one of `selector` ('': only the grid).
const ARM_FIRST_VIEW = (selector) => {
  const state = { t0: null, reply: null, drawn: null };
  window.__tbmFirstView = state;
  const inkedGrid = (cell) =>
    [...cell.querySelectorAll('.jp-OutputArea-output .lm-DataGrid canvas')].some((canvas) => {
      if (canvas.parentElement.querySelector('canvas') !== canvas || canvas.width === 0 || canvas.offsetParent === null) {
        return false;
      }
      const h = Math.min(40, canvas.height - 60);
      if (h <= 0) return false;
      const data = canvas.getContext('2d').getImageData(0, 60, Math.min(300, canvas.width), h).data;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] > 0 && data[i] + data[i + 1] + data[i + 2] < 300) return true;
      }
      return false;
    });
  const shown = (cell) =>
    inkedGrid(cell) || (selector !== '' && [...cell.querySelectorAll(selector)].some((el) => el.getClientRects().length > 0));
  const look = (cell) => {
    const now = performance.now() - state.t0;
    if (state.reply === null && /\[\d+\]/.test(cell.querySelector('.jp-InputArea-prompt')?.textContent ?? '')) {
      state.reply = now;
    }
    if (state.drawn === null && shown(cell)) state.drawn = now;
    if (state.reply === null || state.drawn === null) requestAnimationFrame(() => look(cell));
  };
  const onKey = (event) => {
    if (event.key === 'Enter' && event.shiftKey && state.t0 === null) {
      state.t0 = performance.now();
      const cell = document.activeElement?.closest('.jp-Cell');
      document.removeEventListener('keydown', onKey, true);
      requestAnimationFrame(() => look(cell));
    }
  };
  document.addEventListener('keydown', onKey, true);
};

/** Reads `read` in the page every 50 ms until it gives a value (neither null nor undefined). */
export function pageValue(page, read, timeoutMs, what) {
  return waitInPage(page, read, (value) => value !== null && value !== undefined, timeoutMs, what);
}

/** Watches the next cell run with Shift+Enter for its reply and its view drawn (ARM_FIRST_VIEW). */
export function armFirstView(page, selector = '') {
  return page.evaluate(ARM_FIRST_VIEW, selector);
}

/** Waits for the reply and the view of the cell that armFirstView watches: { reply, drawn } in ms. */
export function firstViewShown(page, timeoutMs, what) {
  return waitInPage(
    page,
    () => ({ ...window.__tbmFirstView }),
    (state) => state.reply !== null && state.drawn !== null,
    timeoutMs,
    what
  );
}

/** Makes the exit status non-zero when measurements failed, saying how many. */
export function reportFailures(failures, what = 'measurement(s)') {
  if (failures > 0) {
    console.error(`${failures} ${what} failed`);
    process.exitCode = 1;
  }
}

/** Runs a benchmark's main(); an error it throws is printed and ends the process with status 1. */
export function runBenchmark(main) {
  main().catch((err) => {
    console.error(err);
    process.exit(1);
  });
}
