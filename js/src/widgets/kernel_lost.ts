// An interface whose kernel has gone. When the kernel restarts, the widget manager marks every
// model as no longer connected (`comm_live` false, with a "comm_live_update" event): the
// kernel-side objects are gone, and nothing the interface sends is answered. The interface then
// says so over its content, which stays in sight but takes no clicks, keys or focus, so that no
// control pretends to work. A model that had no connection from the start (a view drawn from
// widget state saved in the notebook) is shown the same way.

/** What watchKernelConnection needs of a view. */
interface IConnectedView {
  el: HTMLElement;
  model: { comm_live?: boolean };
  displayed: Promise<unknown>;
  listenTo(object: unknown, events: string, callback: () => void): unknown;
}

const LOST = 'tabloom-kernel-lost';
const NOTICE = 'tabloom-kernel-lost-notice';

/** The outermost interface around `el` (an interface shown inside another counts as part of it). */
function interfaceOf(el: HTMLElement): HTMLElement | null {
  let ui = el.closest<HTMLElement>('.tabloom-ui');
  for (let up = ui?.parentElement?.closest<HTMLElement>('.tabloom-ui'); up; up = up.parentElement?.closest<HTMLElement>('.tabloom-ui')) {
    ui = up;
  }
  return ui;
}

/** Lays the notice over the interface `ui` and makes its content inert (once). */
function showKernelLost(ui: HTMLElement): void {
  if (ui.classList.contains(LOST)) {
    return;
  }
  ui.classList.add(LOST);
  for (const child of Array.from(ui.children)) {
    (child as HTMLElement).inert = true;
  }
  const notice = document.createElement('div');
  // a warning notice of the interface, as its other notices look
  notice.className = `tabloom-notification tabloom-notification-warning ${NOTICE}`;
  notice.setAttribute('role', 'alert');
  const title = document.createElement('strong');
  title.textContent = 'The kernel has restarted.';
  notice.append(
    title,
    ' This interface has lost its connection to the kernel, so its controls no longer work. ' +
      'Run its cell again to bring the interface back.'
  );
  ui.prepend(notice);
}

/**
 * Shows the interface around the view's element as lost once the view's model has lost its
 * kernel, or at once when it never had one.
 */
export function watchKernelConnection(view: IConnectedView): void {
  const check = (): void => {
    if (view.model.comm_live !== false || !view.el.isConnected) {
      return;
    }
    const ui = interfaceOf(view.el);
    if (ui) {
      showKernelLost(ui);
    }
  };
  view.listenTo(view.model, 'comm_live_update', check);
  void view.displayed.then(check);
}
