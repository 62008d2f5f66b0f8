// Pieces that every tabloom model and view shares.
import { MODULE_NAME, MODULE_VERSION } from '../version';

/**
 * The six front-end name attributes of a tabloom widget, for a model's
 * `defaults()`: `protocolDefaults('Probe')` names `TbmProbeModel` and
 * `TbmProbeView`; pass `prefix: ''` for the widgets without the Tbm prefix.
 */
export function protocolDefaults(
  frontName: string,
  prefix = 'Tbm'
): Record<string, string> {
  return {
    _model_name: `${prefix}${frontName}Model`,
    _view_name: `${prefix}${frontName}View`,
    _model_module: MODULE_NAME,
    _view_module: MODULE_NAME,
    _model_module_version: MODULE_VERSION,
    _view_module_version: MODULE_VERSION
  };
}

/** A message from a view to the kernel: one JSON object with a "type". */
export interface IEventMessage {
  type: string;
  [key: string]: unknown;
}

/** A widget model as seen from a view: enough of @jupyter-widgets/base's WidgetModel. */
interface IThrottledModel {
  _msg_buffer?: Record<string, unknown> | null;
  _msg_buffer_callbacks?: unknown;
  send_sync_message?: (state: Record<string, unknown>, callbacks?: unknown) => string;
  rememberLastUpdateFor?: (msgId: string) => void;
}

/**
 * Sends a state update that the widget library holds back (it buffers changes while
 * the kernel is busy with earlier ones). Call it before a custom message whose meaning
 * depends on the state, so that the kernel sees the newest `value` before, say, the
 * Enter key: custom messages are never held back, state updates are.
 */
export function flushPendingState(model: unknown): void {
  const m = model as IThrottledModel;
  if (!m._msg_buffer || typeof m.send_sync_message !== 'function') {
    return;
  }
  const state = m._msg_buffer;
  const callbacks = m._msg_buffer_callbacks;
  m._msg_buffer = null;
  m._msg_buffer_callbacks = null;
  const msgId = m.send_sync_message(state, callbacks);
  m.rememberLastUpdateFor?.(msgId);
}

/** What showTextTraits needs of a view. */
interface ITextView {
  model: { get(key: string): unknown };
  listenTo(object: unknown, events: string, callback: () => void): unknown;
}

/**
 * Shows the model's `value` and `placeholder` in `input` now and whenever they change (the
 * text is left alone while it already reads the value, so the caret stays where it is).
 */
export function showTextTraits(view: ITextView, input: HTMLInputElement | HTMLTextAreaElement): void {
  const showValue = (): void => {
    const value = String(view.model.get('value') ?? '');
    if (input.value !== value) {
      input.value = value;
    }
  };
  const showPlaceholder = (): void => {
    input.placeholder = String(view.model.get('placeholder') ?? '');
  };
  view.listenTo(view.model, 'change:value', showValue);
  view.listenTo(view.model, 'change:placeholder', showPlaceholder);
  showValue();
  showPlaceholder();
}

/** Gives `el` the keyboard focus without scrolling the notebook. */
export function focusQuietly(el: HTMLElement | null | undefined): void {
  if (el && el.isConnected) {
    el.focus({ preventScroll: true });
  }
}

/** What whenFirstShown needs of a view. */
interface IShowableView {
  displayed: Promise<unknown>;
  once(event: string, callback: () => void): unknown;
}

/**
 * Calls `callback` once, the first time that `target` is laid out on the page after the
 * view was displayed (a view inside a hidden container waits until that is shown).
 */
export function whenFirstShown(view: IShowableView, target: HTMLElement, callback: () => void): void {
  let done = false;
  view.once('remove', () => {
    done = true;
  });
  void view.displayed.then(() => {
    if (done) {
      return;
    }
    const observer = new ResizeObserver(() => {
      if (done || !target.isConnected || target.getClientRects().length === 0) {
        return;
      }
      done = true;
      observer.disconnect();
      callback();
    });
    observer.observe(target);
    view.once('remove', () => observer.disconnect());
  });
}

/**
 * Calls `callback` on every scroll anywhere in the page (the notebook scrolls inside its
 * own panel, not the window) until the returned function is called.
 */
export function onAnyScroll(callback: (event: Event) => void): () => void {
  const listener = (event: Event): void => callback(event);
  document.addEventListener('scroll', listener, { capture: true, passive: true });
  window.addEventListener('resize', listener, { passive: true });
  return () => {
    document.removeEventListener('scroll', listener, { capture: true });
    window.removeEventListener('resize', listener);
  };
}

/** Code points (what the kernel counts) in the first `units` UTF-16 units of `text`. */
export function codePointOffset(text: string, units: number): number {
  let count = 0;
  for (let i = 0; i < units && i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < units) {
      i++;
    }
    count++;
  }
  return count;
}
