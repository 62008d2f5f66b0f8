// The front-end code of a tabloom chart: plotly's figure widget bundle (about 5 MB), evaluated
// once per page, whose figures take the width of their box.
//
// The kernel fills in the two names in capitals below: the bundle's SHA-256 and the module's
// mode. A figure's module is small: it takes the evaluation that the page keeps under the
// digest, so that a figure costs the page neither a transfer of 5 MB nor a module of that size
// kept for as long as the page lives. The page gets the code from one of two places:
// - tabloom's front end, which ships a copy of plotly's bundle (the one of the environment the
//   package was built in) and evaluates it once the page is quiet after its start; a digest
//   that matches the kernel's takes that evaluation, and the kernel sends nothing;
// - else the kernel, through one widget that it keeps open while it lives (the holder): its
//   module asks the kernel for the text (another plotly version in the kernel, no tabloom front
//   end in the page, or the shipped copy failed to load), which comes as a binary buffer. A page
//   opened or reloaded later gets the holder with the kernel's other widgets, and asks again.
// The holder's modes: 'hold' keeps the code until a figure asks for it; 'start' (the page
// warm-up once an interface is drawn) starts the evaluation at once; 'start-when-quiet' (the
// warm-up once the cell that imported the package has run) starts it at the page's first idle
// moment after a short rest of the keyboard and the mouse, since the evaluation holds the page
// for about a second and the user may be typing the next cell; a message from the kernel
// starts it at once. The first evaluation is kept in the page under the digest; a failed one is
// forgotten, so that the next figure tries again.
const key = '__TABLOOM_BUNDLE_DIGEST__';
const mode = '__TABLOOM_MODE__';
const modules = globalThis.__tabloomFigureModules || (globalThis.__tabloomFigureModules = new Map());
// Per digest, the kernel's text once a holder has received it, and the holders' ways to ask.
const sources = globalThis.__tabloomFigureSources || (globalThis.__tabloomFigureSources = new Map());
// tabloom's front end: { digest: Promise<string | null>, load(): Promise<module> }, where shipped.
const shipped = globalThis.__tabloomShippedFigureCode;

function sourceEntry() {
  let entry = sources.get(key);
  if (!entry) {
    let resolve;
    const ready = new Promise((r) => (resolve = r));
    entry = { ready, resolve, received: false, wanted: false, askers: new Set() };
    sources.set(key, entry);
  }
  return entry;
}

function evaluate(code) {
  let loading = modules.get(key);
  if (!loading) {
    const url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
    loading = import(url).finally(() => URL.revokeObjectURL(url));
    loading.catch(() => modules.delete(key));
    modules.set(key, loading);
  }
  return loading;
}

// Whether the front end's copy is this very code.
function shippedMatches() {
  if (!shipped?.digest) return Promise.resolve(false);
  return Promise.resolve(shipped.digest).then((digest) => digest === key, () => false);
}

// The kernel's text, asked for through the page's holders (each asks once).
function fromKernel() {
  const entry = sourceEntry();
  // a holder that comes later asks as well
  entry.wanted = true;
  if (!entry.received) {
    entry.askers.forEach((ask) => {
      try {
        ask();
      } catch {
        // a holder whose kernel has gone: another one answers
      }
    });
  }
  return entry.ready.then(evaluate);
}

// The evaluated bundle: the page's evaluation, else the front end's copy where it is this code,
// else one of the kernel's text.
async function load() {
  const kept = modules.get(key);
  if (kept) {
    try {
      return await kept;
    } catch {
      // forgotten: tried again below
    }
  }
  if (await shippedMatches()) {
    try {
      return await shipped.load();
    } catch {
      // the copy did not load: the kernel's text
    }
  }
  return fromKernel();
}

// Runs `run` once nobody has typed, clicked or scrolled in the page for a moment and no grid of
// the package waits for its first paint (some seconds on end at most, counted from the moment the
// wait began), when the browser is idle.
function whenQuiet(run) {
  const QUIET_MS = 250;
  const IDLE_WAIT_MS = 1000;
  const GRID_WAIT_MS = 5000;
  const INPUT = ['keydown', 'pointerdown', 'wheel'];
  let waitingSince = null;
  let timer = 0;
  const fire = () => {
    if ((globalThis.__tabloomFirstPaintsPending ?? 0) > 0) {
      const now = performance.now();
      waitingSince ??= now;
      if (now - waitingSince < GRID_WAIT_MS) {
        timer = setTimeout(fire, QUIET_MS);
        return;
      }
    }
    INPUT.forEach((type) => document.removeEventListener(type, arm, true));
    const idle = globalThis.requestIdleCallback || ((callback) => setTimeout(callback, 0));
    idle(() => run(), { timeout: IDLE_WAIT_MS });
  };
  const arm = () => {
    clearTimeout(timer);
    timer = setTimeout(fire, QUIET_MS);
  };
  INPUT.forEach((type) => document.addEventListener(type, arm, { capture: true, passive: true }));
  arm();
}

// A figure without a width of its own takes the width of its box. The bundle's view draws the
// figure as soon as it is rendered, when its box is not in the page yet: plotly's autosize then
// falls back to 700 px, and it never measures again when the box alone changes (a side window
// opens, the notebook narrows). So such a figure is first drawn once its box is in the page
// and has a width (a figure in a hidden tab, when the tab shows), where plotly's autosize
// measures the box itself; afterwards a change of the box's width resizes the drawn figure
// (its height stays). A figure still without traces is not resized: the kernel may be filling
// it, and the resize would send it the ranges of an empty plot, which a view that follows its
// figure's range would take for the user's zoom. A figure with a width, or with autosize off,
// is drawn at once and keeps its width, and so is a figure whose box is shown but gives it no
// width (a box as wide as its content). The class lets the style sheet give a fitted figure the
// room its row or column offers, never more.
function keepsItsWidth(el, model) {
  const layout = el.layout ?? model.get('_widget_layout') ?? {};
  return layout.width != null || layout.autosize === false;
}

const FITS = 'tabloom-figure-fits-box';
// How long a figure waits for its box to come into the page before it is drawn as plotly would.
const ATTACH_WAIT_MS = 30000;

function renderInBox(widget, context) {
  const { el, model } = context;
  if (keepsItsWidth(el, model)) {
    return widget.render(context);
  }
  el.classList.add(FITS);
  const since = performance.now();
  let removeView = null;
  let started = false;
  let removed = false;
  let frame = 0;
  const draw = (fitted) => {
    started = true;
    if (!fitted) el.classList.remove(FITS);
    const made = widget.render(context);
    if (typeof made?.then === 'function') {
      made.then((remove) => {
        if (removed) remove?.();
        else removeView = remove;
      });
    } else {
      removeView = made;
    }
  };
  const check = () => {
    frame = 0;
    if (removed) return;
    if (!started) {
      if (el.isConnected && el.clientWidth > 0) {
        draw(true);
      } else if (el.isConnected && el.getClientRects().length > 0) {
        // shown, but its box gives it no width (a box as wide as its content): plotly's size
        draw(false);
      } else if (!el.isConnected) {
        // not in the page yet: looked at again in the next frame
        if (performance.now() - since < ATTACH_WAIT_MS) frame = requestAnimationFrame(check);
        else draw(false);
      }
      // in the page but hidden (a tab not shown): drawn when its box gets a size
      return;
    }
    const plotly = globalThis.Plotly;
    const drawn = el._fullLayout;
    if (!el.classList.contains(FITS) || !plotly || !drawn || keepsItsWidth(el, model) || !(el.data?.length > 0)) {
      return;
    }
    if (el.clientWidth > 0 && Math.abs(drawn.width - el.clientWidth) > 1) {
      // refused while the figure is hidden; the next change of its box tries again
      plotly.Plots.resize(el).catch(() => {});
    }
  };
  const observer = new ResizeObserver(() => {
    frame = frame || requestAnimationFrame(check);
  });
  observer.observe(el);
  check();
  return () => {
    removed = true;
    observer.disconnect();
    cancelAnimationFrame(frame);
    if (typeof removeView === 'function') removeView();
  };
}

// The bundle's widget, whose views draw their figures in their boxes. plotly's widget is a
// factory of one {initialize, render} object per model; a widget object itself is taken too.
function inBoxes(widget) {
  if (typeof widget === 'function') {
    return (...args) => {
      const made = widget(...args);
      return typeof made?.then === 'function' ? made.then(inBoxes) : inBoxes(made);
    };
  }
  if (typeof widget?.render !== 'function') {
    return widget;
  }
  return { ...widget, render: (context) => renderInBox(widget, context) };
}

// The holder of the code in a page: asks its kernel for the text unless the page has the
// code (evaluated, or the front end's copy of it), and starts the evaluation as its mode says.
const holder = {
  initialize({ model }) {
    const entry = sourceEntry();
    let asked = false;
    const ask = () => {
      if (!asked && !entry.received) {
        asked = true;
        model.send({ type: 'need-code' });
      }
    };
    entry.askers.add(ask);
    model.on('msg:custom', (message, buffers) => {
      if (message?.type === 'code' && buffers?.length && !entry.received) {
        const view = buffers[0];
        const bytes = view instanceof ArrayBuffer ? new Uint8Array(view) : new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
        entry.received = true;
        entry.resolve(new TextDecoder().decode(bytes));
      } else if (message?.type === 'start') {
        load().catch(() => {});
      }
    });
    const start = () => load().catch(() => {});
    shippedMatches().then((matches) => {
      // the front end's copy starts by itself once the page is quiet
      if (entry.wanted || (!matches && !modules.has(key))) ask();
      if (mode === 'start') start();
      else if (mode === 'start-when-quiet' && !modules.has(key)) whenQuiet(start);
    });
    return () => entry.askers.delete(ask);
  }
};
export default mode === 'figure' ? inBoxes((await load()).default) : holder;
