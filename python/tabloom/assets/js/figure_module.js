// The front-end code of a tabloom chart: plotly's figure widget bundle, evaluated once per page,
// whose figures fit the width of their box.
//
// The kernel fills in the three names in capitals below: the bundle's SHA-256, the bundle's text
// as a string literal, and the module's mode: 'figure' hands the bundle's default export on to
// the widget; 'start' (the page warm-up once an interface is drawn) only starts the evaluation,
// and its widget tells the kernel it has the code; 'start-when-quiet' (the warm-up once the cell
// that imported the package has run) does the same once the page is quiet, since the evaluation
// holds the page for about a second and the user may be typing the next cell. The first
// evaluation is kept in the page under the digest; a failed one is forgotten, so that the next
// figure tries again.
const key = '__TABLOOM_BUNDLE_DIGEST__';
const modules = globalThis.__tabloomFigureModules || (globalThis.__tabloomFigureModules = new Map());

function load() {
  let loading = modules.get(key);
  if (!loading) {
    const url = URL.createObjectURL(new Blob([__TABLOOM_BUNDLE_TEXT__], { type: 'text/javascript' }));
    loading = import(url).finally(() => URL.revokeObjectURL(url));
    loading.catch(() => modules.delete(key));
    modules.set(key, loading);
  }
  return loading;
}

// Runs `run` once nobody has typed, clicked or scrolled in the page for a second, when the
// browser is idle.
function whenQuiet(run) {
  const QUIET_MS = 1000;
  const INPUT = ['keydown', 'pointerdown', 'wheel'];
  let timer = 0;
  const fire = () => {
    INPUT.forEach((type) => document.removeEventListener(type, arm, true));
    const idle = globalThis.requestIdleCallback || ((callback) => setTimeout(callback, 0));
    idle(() => run(), { timeout: QUIET_MS });
  };
  const arm = () => {
    clearTimeout(timer);
    timer = setTimeout(fire, QUIET_MS);
  };
  INPUT.forEach((type) => document.addEventListener(type, arm, { capture: true, passive: true }));
  arm();
}

// A figure without a width of its own takes the width of its box, as plotly's autosize would if
// it measured the box: the bundle's view draws a figure before its box is in the page (plotly
// then falls back to 700 px) and never measures again when the box alone changes (a side window
// opens, the notebook narrows, a hidden tab shows the figure). The box's size is watched, and a
// figure that does not have the box's width is resized (its height stays as the figure has it).
// A figure with a width, or with autosize switched off, keeps its width. The class marks the box
// for the style sheet: such a figure never asks for more room than the row or column it stands
// in offers.
function fitToBox(el, model) {
  const keepsItsWidth = () => {
    const layout = el.layout ?? model.get('_widget_layout') ?? {};
    return layout.width != null || layout.autosize === false;
  };
  const mark = () => el.classList.toggle('tabloom-figure-fits-box', !keepsItsWidth());
  mark();
  let frame = 0;
  let hooked = false;
  const schedule = () => {
    frame = frame || requestAnimationFrame(fit);
  };
  const fit = () => {
    frame = 0;
    mark();
    const plotly = globalThis.Plotly;
    const drawn = el._fullLayout;
    const width = el.clientWidth;
    if (drawn && !hooked && typeof el.on === 'function') {
      // traces and layout that the kernel sends after the first drawing come with a new plot
      hooked = true;
      el.on('plotly_afterplot', schedule);
    }
    // A figure still without traces is not resized: the kernel may be filling it, and the
    // resize would send it the ranges of an empty plot (a view that follows its figure's range,
    // such as the interactive histogram, would take them for the user's zoom).
    if (!plotly || !drawn || keepsItsWidth() || !el.isConnected || width === 0 || !(el.data?.length > 0)) {
      return;
    }
    if (Math.abs(drawn.width - width) > 1) {
      // refused while the figure is hidden; the next change of its size tries again
      plotly.Plots.resize(el).catch(() => {});
    }
  };
  const observer = new ResizeObserver(schedule);
  observer.observe(el);
  return () => {
    observer.disconnect();
    cancelAnimationFrame(frame);
  };
}

// The bundle's widget, whose views fit their figures to their boxes. plotly's widget is a
// factory of one {initialize, render} object per model; a widget object itself is taken too.
function fittingFigure(widget) {
  if (typeof widget === 'function') {
    return (...args) => {
      const made = widget(...args);
      return typeof made?.then === 'function' ? made.then(fittingFigure) : fittingFigure(made);
    };
  }
  if (typeof widget?.render !== 'function') {
    return widget;
  }
  return {
    ...widget,
    render(context) {
      const stop = fitToBox(context.el, context.model);
      const cleanup = (remove) => () => {
        stop();
        if (typeof remove === 'function') {
          remove();
        }
      };
      const removed = widget.render(context);
      return typeof removed?.then === 'function' ? removed.then(cleanup) : cleanup(removed);
    }
  };
}

const mode = '__TABLOOM_MODE__';
if (mode === 'start') {
  load();
} else if (mode === 'start-when-quiet' && !modules.has(key)) {
  whenQuiet(load);
}
const starter = {
  initialize({ model }) {
    model.send({ type: 'started' });
  }
};
export default mode === 'figure' ? fittingFigure((await load()).default) : starter;
