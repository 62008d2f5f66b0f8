// The multi-row text input with completion suggestions (kernel side:
// tabloom.widgets.auto_complete.TbmAutocompleteTextV0/V1). While the user types, the view
// asks {"type": "completion_request", "input", "cursor_position"}; the kernel answers
// {"type": "completion", "completions": [{"label", "completion"}]}, shown as a list under
// the input. A click, Enter on a highlighted entry or Tab inserts the entry's completion at
// the cursor. Enter otherwise sends {"type": "on_press_enter"}; Shift+Enter starts a new line.
import { DOMWidgetModel, DOMWidgetView } from '@jupyter-widgets/base';

import {
  IEventMessage,
  codePointOffset,
  flushPendingState,
  focusQuietly,
  focusWhenFirstShown,
  onAnyScroll,
  protocolDefaults,
  sendTypedTextFirst,
  showTextTraits
} from './common';

/** Wait after the last keystroke before asking the kernel (ms). */
const REQUEST_DELAY = 120;

interface ICompletion {
  label: string;
  completion: string;
}

export class TbmAutocompleteTextModel extends DOMWidgetModel {
  defaults(): Record<string, unknown> {
    return {
      ...super.defaults(),
      ...protocolDefaults('AutocompleteText'),
      value: '',
      placeholder: '',
      margin_top: 0,
      nrows: 2,
      focus_after_init: false
    };
  }
}

export class TbmAutocompleteTextView extends DOMWidgetView {
  private _input: HTMLTextAreaElement | null = null;
  private _list: HTMLUListElement | null = null;
  private _completions: ICompletion[] = [];
  private _active = -1;
  private _timer: number | null = null;
  private _stopScrollWatch: (() => void) | null = null;

  render(): void {
    this.el.classList.add('tabloom-autocomplete');
    const input = document.createElement('textarea');
    input.className = 'tabloom-autocomplete-input';
    input.spellcheck = false;
    input.autocomplete = 'off';
    input.setAttribute('autocapitalize', 'off');
    input.setAttribute('aria-autocomplete', 'list');
    input.addEventListener('input', this._onInput);
    input.addEventListener('keydown', this._onKeyDown);
    input.addEventListener('blur', this._onBlur);
    this.el.appendChild(input);
    this._input = input;
    // the newest text reaches the kernel before whatever the user does next
    sendTypedTextFirst(this, input);

    // The list lives in the page's body so that no scrolling box of the notebook clips it.
    const list = document.createElement('ul');
    list.className = 'tabloom-autocomplete-list tabloom-hidden';
    list.setAttribute('role', 'listbox');
    // A press on the list must not take the focus away from the input.
    list.addEventListener('mousedown', (event) => event.preventDefault());
    list.addEventListener('click', this._onListClick);
    document.body.appendChild(list);
    this._list = list;

    showTextTraits(this, input);
    this.listenTo(this.model, 'change:nrows', this._showRows);
    this.listenTo(this.model, 'change:margin_top', this._showMargin);
    this._showRows();
    this._showMargin();
    focusWhenFirstShown(this, input, () => !!this.model.get('focus_after_init'));
  }

  remove(): this {
    this._cancelRequest();
    this._stopScrollWatch?.();
    this._stopScrollWatch = null;
    this._list?.remove();
    this._list = null;
    this._input?.removeEventListener('input', this._onInput);
    this._input?.removeEventListener('keydown', this._onKeyDown);
    this._input?.removeEventListener('blur', this._onBlur);
    return super.remove();
  }

  handle_message(content: { type?: string; completions?: unknown }): void {
    if (content?.type !== 'completion') {
      return;
    }
    // An answer to a request that newer typing has overtaken: the next answer follows.
    if (this._timer !== null || !this._input || document.activeElement !== this._input) {
      return;
    }
    const given = Array.isArray(content.completions) ? content.completions : [];
    this._completions = given
      .filter((c): c is ICompletion => !!c && typeof c === 'object')
      .map((c) => ({ label: String(c.label ?? ''), completion: String(c.completion ?? '') }));
    this._active = -1;
    this._showList();
  }

  private _onInput = (): void => {
    if (!this._input) {
      return;
    }
    this.model.set('value', this._input.value, { updated_view: this });
    this.touch();
    this._cancelRequest();
    this._timer = window.setTimeout(this._request, REQUEST_DELAY);
  };

  private _request = (): void => {
    this._timer = null;
    const input = this._input;
    if (!input) {
      return;
    }
    const text = input.value;
    const message: IEventMessage = {
      type: 'completion_request',
      input: text,
      cursor_position: codePointOffset(text, input.selectionStart ?? text.length)
    };
    this.send(message);
  };

  private _cancelRequest(): void {
    if (this._timer !== null) {
      window.clearTimeout(this._timer);
      this._timer = null;
    }
  }

  private _onKeyDown = (event: KeyboardEvent): void => {
    if (event.isComposing) {
      return;
    }
    const open = this._isOpen();
    switch (event.key) {
      case 'ArrowDown':
      case 'ArrowUp':
        if (open) {
          event.preventDefault();
          const step = event.key === 'ArrowDown' ? 1 : -1;
          const count = this._completions.length;
          this._setActive(this._active < 0 ? (step > 0 ? 0 : count - 1) : (this._active + step + count) % count);
        }
        return;
      case 'Tab':
        if (open && !event.shiftKey) {
          event.preventDefault();
          this._insert(Math.max(this._active, 0));
        }
        return;
      case 'Escape':
        if (open) {
          event.preventDefault();
          event.stopPropagation();
          this._hideList();
        }
        return;
      case 'Enter':
        if (event.shiftKey) {
          // A new line in the input; the notebook must not run the cell.
          event.stopPropagation();
          return;
        }
        event.preventDefault();
        event.stopPropagation();
        if (open && this._active >= 0) {
          this._insert(this._active);
          return;
        }
        this._hideList();
        this._cancelRequest();
        flushPendingState(this.model);
        this.send({ type: 'on_press_enter' } as IEventMessage);
        return;
      default:
        return;
    }
  };

  private _onBlur = (): void => {
    this._cancelRequest();
    this._hideList();
  };

  private _onListClick = (event: MouseEvent): void => {
    const item = (event.target as HTMLElement).closest('li[data-index]') as HTMLElement | null;
    if (item) {
      this._insert(Number(item.dataset.index));
    }
  };

  /** Puts the completion of entry `index` in at the cursor and closes the list. */
  private _insert(index: number): void {
    const input = this._input;
    const entry = this._completions[index];
    this._hideList();
    if (!input || !entry) {
      return;
    }
    const start = input.selectionStart ?? input.value.length;
    const end = input.selectionEnd ?? start;
    input.value = input.value.slice(0, start) + entry.completion + input.value.slice(end);
    const caret = start + entry.completion.length;
    input.setSelectionRange(caret, caret);
    focusQuietly(input);
    this.model.set('value', input.value, { updated_view: this });
    this.touch();
  }

  private _isOpen(): boolean {
    return !!this._list && !this._list.classList.contains('tabloom-hidden') && this._completions.length > 0;
  }

  private _showList(): void {
    const list = this._list;
    if (!list) {
      return;
    }
    list.textContent = '';
    if (this._completions.length === 0) {
      this._hideList();
      return;
    }
    this._completions.forEach((entry, i) => {
      const item = document.createElement('li');
      item.className = 'tabloom-autocomplete-item';
      item.dataset.index = String(i);
      item.setAttribute('role', 'option');
      // The part already typed, then the part that the completion adds.
      const typedLength = Math.max(entry.label.length - entry.completion.length, 0);
      const typed = entry.label.endsWith(entry.completion) ? entry.label.slice(0, typedLength) : '';
      if (typed) {
        const strong = document.createElement('strong');
        strong.textContent = typed;
        item.appendChild(strong);
        item.appendChild(document.createTextNode(entry.label.slice(typed.length)));
      } else {
        item.textContent = entry.label;
      }
      item.addEventListener('mouseenter', () => this._setActive(i));
      list.appendChild(item);
    });
    list.classList.remove('tabloom-hidden');
    this._place();
    if (!this._stopScrollWatch) {
      this._stopScrollWatch = onAnyScroll((event) => {
        if (event.target !== list) {
          this._place();
        }
      });
    }
  }

  private _hideList(): void {
    this._list?.classList.add('tabloom-hidden');
    this._active = -1;
    this._stopScrollWatch?.();
    this._stopScrollWatch = null;
  }

  private _setActive(index: number): void {
    this._active = index;
    this._list?.querySelectorAll('li').forEach((item, i) => {
      item.classList.toggle('tabloom-autocomplete-active', i === index);
      item.setAttribute('aria-selected', i === index ? 'true' : 'false');
      if (i === index) {
        item.scrollIntoView({ block: 'nearest' });
      }
    });
  }

  /** Places the list right under the input, or above it near the bottom of the window. */
  private _place(): void {
    const list = this._list;
    const input = this._input;
    if (!list || !input) {
      return;
    }
    const rect = input.getBoundingClientRect();
    if (!input.isConnected || rect.bottom < 0 || rect.top > window.innerHeight) {
      this._hideList();
      return;
    }
    list.style.left = `${Math.round(rect.left)}px`;
    list.style.minWidth = `${Math.round(Math.min(rect.width, 320))}px`;
    const below = window.innerHeight - rect.bottom;
    const height = list.offsetHeight;
    if (below < height + 4 && rect.top > below) {
      list.style.top = `${Math.round(rect.top - height - 2)}px`;
    } else {
      list.style.top = `${Math.round(rect.bottom + 2)}px`;
    }
  }

  private _showRows(): void {
    if (this._input) {
      const rows = Number(this.model.get('nrows'));
      this._input.rows = Number.isFinite(rows) && rows > 0 ? Math.floor(rows) : 2;
    }
  }

  private _showMargin(): void {
    const margin = Number(this.model.get('margin_top'));
    this.el.style.marginTop = Number.isFinite(margin) && margin !== 0 ? `${margin}px` : '';
  }
}
