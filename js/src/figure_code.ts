// plotly's figure widget code (its bundle, about 5 MB), shipped with this module: a copy of the
// bundle of the plotly package that tabloom was built with lies beside the module's own files,
// described by figure-code.json ({"sha256", "file", "plotly"}: the digest of its text, its file
// name, plotly's version). The page evaluates it once it is quiet after its start, so that the
// first chart of a kernel draws without waiting for the kernel's copy of the code and its
// evaluation (more than a second of the page's main thread). The charts' own module
// (assets/js/figure_module.js of the kernel's package) takes this evaluation where its digest
// is the kernel's, and asks the kernel for the text otherwise.

/** The static folder of this module, where the bundler's runtime loads its files from. */
declare const __webpack_public_path__: string;

const MANIFEST = 'figure-code.json';
/** The global through which the charts' module finds the copy. */
const SHIPPED = '__tabloomShippedFigureCode';
/** The page's evaluations of figure code, by digest (shared with the charts' module). */
const MODULES = '__tabloomFigureModules';
/** The number of grids that wait for their first paint (see the grid). */
const FIRST_PAINTS_PENDING = '__tabloomFirstPaintsPending';

interface IManifest {
  sha256: string;
  file: string;
}

/** What the charts' module reads: the digest of the copy (null: none), and its evaluation. */
export interface IShippedFigureCode {
  digest: Promise<string | null>;
  load(): Promise<unknown>;
}

type Store = Record<string, unknown>;

function readManifest(base: string): Promise<IManifest | null> {
  return fetch(new URL(MANIFEST, base).href, { credentials: 'same-origin' })
    .then((response) => (response.ok ? response.json() : null))
    .then((data) =>
      typeof data?.sha256 === 'string' && /^[0-9a-f]{64}$/.test(data.sha256) && typeof data?.file === 'string'
        ? { sha256: data.sha256, file: data.file }
        : null
    )
    .catch(() => null);
}

/**
 * Runs `run` once nobody has typed, clicked or scrolled in the page for a moment and no grid of
 * the package waits for its first paint (a wait of some seconds on end at most, counted from the
 * moment it began: a grid shown long after the page's start waits as well), when the browser is
 * idle: the evaluation is one long task, which the user should not meet in the middle of typing,
 * nor a grid's first paint. The charts' module holds back its own evaluation of a kernel's text
 * the same way.
 */
function whenQuiet(run: () => void): void {
  const QUIET_MS = 250;
  const IDLE_WAIT_MS = 1000;
  const GRID_WAIT_MS = 5000;
  const INPUT = ['keydown', 'pointerdown', 'wheel'];
  const store = globalThis as unknown as Store;
  let waitingSince: number | null = null;
  let timer = 0;
  const fire = (): void => {
    if (((store[FIRST_PAINTS_PENDING] as number | undefined) ?? 0) > 0) {
      const now = performance.now();
      waitingSince ??= now;
      if (now - waitingSince < GRID_WAIT_MS) {
        timer = window.setTimeout(fire, QUIET_MS);
        return;
      }
    }
    INPUT.forEach((type) => document.removeEventListener(type, arm, true));
    if (typeof window.requestIdleCallback === 'function') {
      window.requestIdleCallback(() => run(), { timeout: IDLE_WAIT_MS });
    } else {
      window.setTimeout(run, 0);
    }
  };
  const arm = (): void => {
    window.clearTimeout(timer);
    timer = window.setTimeout(fire, QUIET_MS);
  };
  INPUT.forEach((type) => document.addEventListener(type, arm, { capture: true, passive: true }));
  arm();
}

interface IPlotly {
  newPlot(root: HTMLElement, data: unknown[], layout: unknown, config: unknown): Promise<unknown>;
  purge(root: HTMLElement): void;
}

/**
 * Draws one small histogram out of sight and drops it: plotly's first drawing in a page takes
 * about twice as long as the next ones (its code is compiled as it first runs), and the first
 * chart the user opens is then a next one. The box lives in a shadow root of its own, where no
 * look for the page's charts finds it.
 */
function warmFirstDraw(): void {
  const plotly = (globalThis as unknown as { Plotly?: IPlotly }).Plotly;
  if (typeof plotly?.newPlot !== 'function') {
    return;
  }
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;left:-10000px;top:0;width:320px;height:200px;visibility:hidden;pointer-events:none';
  host.setAttribute('aria-hidden', 'true');
  document.body.appendChild(host);
  const box = document.createElement('div');
  box.style.cssText = 'width:320px;height:200px';
  host.attachShadow({ mode: 'open' }).appendChild(box);
  const data = [{ type: 'histogram', x: [0, 1, 1, 2], xbins: { start: 0, end: 3, size: 1 } }];
  const layout = { width: 320, height: 200, bargap: 0.05, margin: { l: 0, r: 0, t: 0, b: 0 }, yaxis: { title: { text: 'Count' } } };
  const drop = (): void => {
    try {
      plotly.purge(box);
    } finally {
      host.remove();
    }
  };
  try {
    Promise.resolve(plotly.newPlot(box, data, layout, {})).then(drop, drop);
  } catch {
    drop();
  }
}

/**
 * Offers the shipped copy to the page's charts and evaluates it once the page is quiet. Once
 * per page; a page without the copy (a build without plotly) offers a digest of null.
 */
export function offerFigureCode(): void {
  const store = globalThis as unknown as Store;
  if (store[SHIPPED]) {
    return;
  }
  const base = __webpack_public_path__;
  const manifest = readManifest(base);
  let loading: Promise<unknown> | null = null;
  const load = (): Promise<unknown> => {
    if (!loading) {
      loading = manifest.then((found) => {
        if (!found) {
          throw new Error('tabloom ships no figure code');
        }
        const modules = (store[MODULES] ??= new Map()) as Map<string, Promise<unknown>>;
        const kept = modules.get(found.sha256);
        if (kept) {
          return kept;
        }
        // the file's name is the copy's own: the version argument lets the server allow caching
        const url = new URL(`${found.file}?v=${found.sha256.slice(0, 16)}`, base).href;
        const evaluation = import(/* webpackIgnore: true */ url);
        // a failed copy is forgotten at once, before the charts waiting for it hear of it
        evaluation.catch(() => {
          if (modules.get(found.sha256) === evaluation) {
            modules.delete(found.sha256);
          }
        });
        modules.set(found.sha256, evaluation);
        return evaluation;
      });
    }
    return loading;
  };
  const shipped: IShippedFigureCode = { digest: manifest.then((found) => found?.sha256 ?? null), load };
  store[SHIPPED] = shipped;
  void manifest.then((found) => {
    if (found) {
      whenQuiet(() =>
        load().then(
          () => whenQuiet(warmFirstDraw),
          () => undefined
        )
      );
    }
  });
}
