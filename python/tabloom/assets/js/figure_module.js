// The front-end code of a tabloom chart: plotly's figure widget bundle, evaluated once per page.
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
export default mode === 'figure' ? (await load()).default : starter;
