// The front-end code of a tabloom chart: plotly's figure widget bundle, evaluated once per page.
//
// The kernel fills in the three names in capitals below: the bundle's SHA-256, the bundle's text
// as a string literal, and whether this module hands the bundle's default export on to the
// widget (true for a figure; false for the page warm-up, whose widget only starts the
// evaluation and tells the kernel it has started). The first
// evaluation is kept in the page under the digest; a failed one is forgotten, so that the next
// figure tries again.
const key = '__TABLOOM_BUNDLE_DIGEST__';
const modules = globalThis.__tabloomFigureModules || (globalThis.__tabloomFigureModules = new Map());
let loading = modules.get(key);
if (!loading) {
  const url = URL.createObjectURL(new Blob([__TABLOOM_BUNDLE_TEXT__], { type: 'text/javascript' }));
  loading = import(url).finally(() => URL.revokeObjectURL(url));
  loading.catch(() => modules.delete(key));
  modules.set(key, loading);
}
const handOn = __TABLOOM_HAND_ON__;
const starter = {
  initialize({ model }) {
    model.send({ type: 'started' });
  }
};
export default handOn ? (await loading).default : starter;
