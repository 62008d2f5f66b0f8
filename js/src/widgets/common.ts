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

// --- typed text goes first ------------------------------------------------------------------
//
// The widget library holds a typed field's newest text back while the kernel has not answered
// the field's update before (it sends the text once the kernel reports idle). Another widget's
// message is not held behind it: a press that changes the columns, or a click on Execute, would
// reach the kernel before the text that the field shows, and the kernel would act on older text.
// Leaving the field sends its text (blur), but not every press leaves it: a control may keep
// the focus where it is (the remove button of a chosen option in a select does). So every
// field's held-back text goes out as soon as the user presses anything outside that field,
// before the press can make a message of its own; typing inside the field keeps the library's
// pace.

/** The typed fields on the page, each with its model. */
const typedFields = new Map<HTMLElement, unknown>();
let watchingPresses = false;

function sendTypedTextsBefore(event: Event): void {
  const target = event.target instanceof Node ? event.target : null;
  typedFields.forEach((model, field) => {
    if (!target || !field.contains(target)) {
      flushPendingState(model);
    }
  });
}

/** What sendTypedTextFirst needs of a view. */
interface ITypedFieldView {
  model: unknown;
  once(event: string, callback: () => void): unknown;
}

/**
 * Makes the text typed into `field` (of `view`) reach the kernel before any message that a
 * later press of the user makes, and when the field is left.
 */
export function sendTypedTextFirst(view: ITypedFieldView, field: HTMLElement): void {
  if (!watchingPresses) {
    watchingPresses = true;
    // the window's capturing listeners run before any element's own
    window.addEventListener('pointerdown', sendTypedTextsBefore, { capture: true, passive: true });
    window.addEventListener('keydown', sendTypedTextsBefore, { capture: true, passive: true });
  }
  const flush = (): void => flushPendingState(view.model);
  typedFields.set(field, view.model);
  field.addEventListener('blur', flush);
  view.once('remove', () => {
    typedFields.delete(field);
    field.removeEventListener('blur', flush);
  });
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

// --- a focus that comes late ------------------------------------------------------------------
//
// The interface moves the focus for the user: a new dialog's first field, the focus target
// after a step or after the side window closed. Those requests come late (from the kernel,
// or once a view is laid out), and by then the user may have clicked or typed elsewhere: in
// a notebook cell, or in another field of the interface. The page's own record of the
// user's last key or mouse press tells whether a late focus is still wanted.

/** The lists that hang in the page's body for a field of the interface (they keep its focus). */
const FLOATING_LISTS = '.ts-dropdown, .tabloom-autocomplete-list';

interface IUserInput {
  /** The output area (of the notebook cell) that the press went to; null: outside of one. */
  area: Element | null;
  /** The press put the user into a field or typed into one: they work there now. */
  intoField: boolean;
}

let inputCount = 0;
let lastInput: IUserInput | null = null;
let lastPressWasKey = false;
let watchingInput = false;

/** The outermost output area around `el` (an interface's side window may nest more). */
function outputAreaOf(el: Element | null): Element | null {
  let area = el?.closest('.jp-OutputArea') ?? null;
  for (let up = area?.parentElement?.closest('.jp-OutputArea'); up; up = up.parentElement?.closest('.jp-OutputArea')) {
    area = up;
  }
  return area;
}

/** A field that takes typing: text inputs, text areas, editors, the pickers' search input. */
function isTextField(el: Element | null): boolean {
  if (!el) {
    return false;
  }
  if (el.closest('[contenteditable=""], [contenteditable="true"], .ts-control')) {
    return true;
  }
  if (el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) {
    return true;
  }
  if (el instanceof HTMLInputElement) {
    return !['button', 'checkbox', 'radio', 'submit', 'reset', 'image', 'file', 'range', 'color'].includes(el.type);
  }
  return false;
}

function recordInput(event: Event): void {
  const target = event.target instanceof Element ? event.target : null;
  // A press on a floating list belongs to the field whose list it is: that field keeps the focus.
  const place = target?.closest(FLOATING_LISTS) ? (document.activeElement as Element | null) : target;
  let intoField = false;
  if (event.type === 'keydown') {
    const key = (event as KeyboardEvent).key;
    const typing = key.length === 1 || key === 'Backspace' || key === 'Delete';
    intoField = typing && isTextField(place);
  } else {
    intoField = !target?.closest(FLOATING_LISTS) && isTextField(target);
  }
  inputCount++;
  lastInput = { area: outputAreaOf(place), intoField };
  lastPressWasKey = event.type === 'keydown';
}

function watchInput(): void {
  if (!watchingInput) {
    watchingInput = true;
    document.addEventListener('pointerdown', recordInput, { capture: true, passive: true });
    document.addEventListener('keydown', recordInput, { capture: true, passive: true });
  }
}

/**
 * Whether the user's last press was a key (Tab, Shift+Tab): a focus that comes now came by the
 * keyboard, not by a pointer on the element.
 */
export function lastPressWasAKey(): boolean {
  watchInput();
  return lastPressWasKey;
}

/** A mark of the user's presses so far: a focus asked for now may be given later with it. */
export function inputMark(): number {
  watchInput();
  return inputCount;
}

/**
 * Whether a late focus of `el` is still wanted: the user has pressed nothing since `mark`
 * (when given), the focus is not in another place of the page (a notebook cell), and the
 * user's last press went to this interface and not into one of its fields. `keepFields`:
 * a field of the interface that holds the focus keeps it, however it got there.
 */
export function lateFocusWanted(el: HTMLElement, mark?: number, keepFields = false): boolean {
  watchInput();
  if (!el.isConnected || (mark !== undefined && inputCount !== mark)) {
    return false;
  }
  const area = outputAreaOf(el);
  const active = document.activeElement;
  const lost = !active || active === document.body || !active.isConnected;
  if (!lost && active !== el) {
    if (outputAreaOf(active) !== area) {
      return false;
    }
    if (keepFields && isTextField(active)) {
      return false;
    }
  }
  return !lastInput || (lastInput.area === area && !lastInput.intoField);
}

/**
 * Whether a new view's element may take the focus as it is first shown: the user has pressed
 * nothing since the view was made, and is not typing in a field (a notebook cell's editor, or
 * a field of the same interface typed into before the view came: the next search after a pick
 * whose setting the kernel adds meanwhile). The view may come from a cell the user just ran,
 * so the last press may lie outside.
 */
export function firstFocusWanted(el: HTMLElement, mark: number): boolean {
  watchInput();
  if (!el.isConnected || inputCount !== mark) {
    return false;
  }
  const active = document.activeElement;
  if (!active || active === document.body || active === el || !active.isConnected) {
    return true;
  }
  if (!isTextField(active)) {
    return true;
  }
  return outputAreaOf(active) === outputAreaOf(el) && !lastInput?.intoField;
}

/** Gives `el` the focus for a request made earlier (see lateFocusWanted), when still wanted. */
export function focusLate(el: HTMLElement | null | undefined, mark?: number, keepFields = false): void {
  if (el && lateFocusWanted(el, mark, keepFields)) {
    focusQuietly(el);
  }
}

/**
 * The focus that a new view takes once it is first shown: asked for when the view is
 * rendered, given only while the user has not moved on since (see lateFocusWanted).
 */
export function focusWhenFirstShown(view: IShowableView, target: HTMLElement, wanted: () => boolean, onFocus?: () => void): void {
  const mark = inputMark();
  whenFirstShown(view, target, () => {
    if (wanted() && firstFocusWanted(target, mark)) {
      focusQuietly(target);
      onFocus?.();
    }
  });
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
 * Calls `callback` once `target` is on the page and laid out (a target inside a hidden
 * container waits until that is shown), after the next paint. Returns a function that
 * cancels the wait.
 */
export function whenLaidOutAndPainted(target: HTMLElement, callback: () => void): () => void {
  let cancelled = false;
  let observer: ResizeObserver | null = null;
  const cancel = (): void => {
    cancelled = true;
    observer?.disconnect();
    observer = null;
  };
  const laidOut = (): boolean => target.isConnected && target.getClientRects().length > 0;
  const afterPaint = (): void => {
    // the frame's callbacks run before the paint; the timer after it
    requestAnimationFrame(() => {
      setTimeout(() => {
        if (!cancelled) {
          cancelled = true;
          callback();
        }
      }, 0);
    });
  };
  if (laidOut()) {
    afterPaint();
    return cancel;
  }
  observer = new ResizeObserver(() => {
    if (cancelled || !laidOut()) {
      return;
    }
    observer?.disconnect();
    observer = null;
    afterPaint();
  });
  observer.observe(target);
  return cancel;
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

/**
 * The notice of an interface whose page lacks this browser part (the kernel's BrowserCheck, the
 * interface's first child) brings its own style sheet, which the page has no use for once a
 * view of this module draws in that interface: the notice is hidden and its sheet taken out of
 * the page. Each sheet in a page costs the browser on every restyle of every element, so a
 * session of many interfaces would otherwise slow every cell down. A notice for another
 * version than this module's keeps its sheet, which tells the user so.
 */
export function retireBrowserCheck(el: HTMLElement): void {
  const ui = el.closest('.tabloom-ui');
  const check = ui?.querySelector(':scope > .tabloom-browser-check');
  if (!check || check.classList.contains('tabloom-browser-check-retired')) {
    return;
  }
  const sheets = check.querySelectorAll('style[data-tabloom-version]');
  if (sheets.length === 0 || [...sheets].some((s) => s.getAttribute('data-tabloom-version') !== MODULE_VERSION)) {
    return;
  }
  check.classList.add('tabloom-browser-check-retired');
  sheets.forEach((sheet) => sheet.remove());
}
