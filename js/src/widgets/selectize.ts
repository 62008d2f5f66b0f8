// The searchable dropdowns (kernel side: tabloom.widgets.selectize): Singleselect (one
// choice, `_index`, -1 = none) and Multiselect (`_indices`, in the order chosen), drawn with
// tom-select. Option values stay in the kernel; the view works with option indices.
//
// Local mode (`_remote` false): `_labels` holds every label and typing filters them here
// (see search_rank: labels that are the typed words, then labels starting with them, then labels containing them, then
// descriptions containing them; option order within each). Remote mode (more options than the kernel
// sends at once): typing asks {"type": "search", "query", "request_id"}; the kernel answers
// {"type": "search_result", "request_id", "options": [[index, label, description], ...]}.
// The labels of the chosen options come in `_selected_labels` in both modes. The view
// follows every kernel-side change of the choice (the kernel may correct what the view set).
// `_options_version` counts the kernel's changes of the options; a choice goes with the version
// of the options it was made among (`_choice_version`), so that a choice made before the view
// heard of a change is read in the options the user saw. A search answer carries the version
// of its indices, and one of another version than the view's options is asked anew.
// {"type": "focus"} from the kernel gives the dropdown the keyboard focus.
import { DOMWidgetModel, DOMWidgetView } from '@jupyter-widgets/base';
import TomSelect from 'tom-select';

import {
  IEventMessage,
  firstFocusWanted,
  focusQuietly,
  inputMark,
  lastPressWasAKey,
  lateFocusWanted,
  onAnyScroll,
  protocolDefaults,
  whenFirstShown
} from './common';
import { searchRank, searchText } from './search_rank';

/** The wait after the last keystroke before a search goes to the kernel (ms). */
const SEARCH_DELAY = 200;

/** One option as tom-select holds it: the value is the option's index as text. */
interface IOptionData {
  value: string;
  text: string;
  description: string;
  index: number;
}

type LoadCallback = (options: IOptionData[], groups: never[]) => void;

interface ISearchMessage {
  type?: string;
  request_id?: number;
  options?: unknown;
  options_version?: number;
}

function commonDefaults(): Record<string, unknown> {
  return {
    _labels: [],
    _descriptions: [],
    _option_count: 0,
    _remote: false,
    _selected_labels: [],
    _options_version: 0,
    _choice_version: 0,
    placeholder: '',
    focus_after_init: false,
    width: '',
    select_on_tab: false,
    disabled: false
  };
}

export class TbmSingleselectModel extends DOMWidgetModel {
  defaults(): Record<string, unknown> {
    return { ...super.defaults(), ...protocolDefaults('Singleselect'), ...commonDefaults(), _index: -1 };
  }
}

export class TbmMultiselectModel extends DOMWidgetModel {
  defaults(): Record<string, unknown> {
    return {
      ...super.defaults(),
      ...protocolDefaults('Multiselect'),
      ...commonDefaults(),
      _indices: [],
      max_items: null
    };
  }
}

function optionData(index: number, label: string, description: string): IOptionData {
  return { value: String(index), text: label, description, index };
}

/** The view of both dropdowns; the two differ only in how the choice is read and written. */
abstract class SelectView extends DOMWidgetView {
  protected abstract readonly multi: boolean;
  protected ts: TomSelect | null = null;
  /** True while the view shows a kernel-side state (no change goes back then). */
  private _applying = false;
  private _requestId = 0;
  private _pending = new Map<number, LoadCallback>();
  /** The values that the kernel found for `_hitQuery` (remote mode). */
  private _hits = new Set<string>();
  private _hitQuery: string | null = null;
  private _stopScrollWatch: (() => void) | null = null;

  /** The chosen option indices in the model. */
  protected abstract modelIndices(): number[];
  /** Writes the chosen indices (as tom-select gives them) to the model. */
  protected abstract setModelIndices(indices: number[]): void;

  render(): void {
    this.el.classList.add('tabloom-select', this.multi ? 'tabloom-multiselect' : 'tabloom-singleselect');
    const select = document.createElement('select');
    select.multiple = this.multi;
    select.setAttribute('autocomplete', 'off');
    this.el.appendChild(select);

    this.ts = new TomSelect(select, {
      plugins: this.multi ? ['remove_button'] : [],
      valueField: 'value',
      labelField: 'text',
      searchField: ['text'],
      maxItems: this.multi ? this._maxItems() : 1,
      maxOptions: null as unknown as number,
      hideSelected: this.multi,
      closeAfterSelect: !this.multi,
      selectOnTab: !!this.model.get('select_on_tab'),
      placeholder: String(this.model.get('placeholder') ?? ''),
      // A multiselect keeps its search input in place when it loses the focus (tom-select would
      // hide it, and the control would shrink under the pointer of a click going elsewhere);
      // the style sheet hides the placeholder once something is chosen.
      hidePlaceholder: !this.multi,
      create: false,
      persist: false,
      openOnFocus: true,
      preload: 'focus',
      loadThrottle: SEARCH_DELAY,
      dropdownParent: 'body',
      dropdownClass: 'ts-dropdown tabloom-select-dropdown',
      score: (query: string) => this._scoreFunction(query),
      // the better match first, the option order within one rank
      sortField: ((a: { id: string; score: number }, b: { id: string; score: number }) =>
        b.score - a.score || Number(a.id) - Number(b.id)) as never,
      shouldLoad: () => !!this.model.get('_remote'),
      load: (query: string, callback: LoadCallback) => this._load(query, callback),
      render: {
        option: (data: IOptionData, escape: (text: string) => string) => {
          const description = data.description
            ? `<div class="tabloom-select-description">${escape(data.description)}</div>`
            : '';
          return `<div><div class="tabloom-select-label">${escape(data.text)}</div>${description}</div>`;
        },
        // the text in its own box: a long label is cut with an ellipsis while the remove
        // button of a multiselect, placed after it, stays in reach
        item: (data: IOptionData, escape: (text: string) => string) =>
          `<div title="${escape(data.text)}"><span class="tabloom-select-item-text">${escape(data.text)}</span></div>`,
        no_results: () => '<div class="no-results">No matching option</div>'
      },
      onChange: () => this._onUserChange(),
      onItemAdd: () => this._dropSearchText(),
      onDropdownOpen: () => this._watchScroll(),
      onDropdownClose: () => {
        this._unwatchScroll();
        this._dropStaleRefresh();
      },
      onBlur: () => {
        this._dropStaleRefresh();
        this._dropSearchText();
      }
    } as never);

    // Before tom-select's own key handling (the input sits inside the wrapper).
    this.ts.wrapper.addEventListener('keydown', (event) => this._searchBeforePick(event), true);
    // Before tom-select's own focus handling: see _onFocusIn.
    this.ts.wrapper.addEventListener('focus', this._onFocusIn, true);

    // once per state the kernel sends, however many of these changed in it
    this.listenTo(this.model, 'change', () => {
      if (['_labels', '_descriptions', '_remote', '_options_version'].some((name) => this.model.hasChanged(name))) {
        this._loadOptions();
      }
    });
    this.listenTo(
      this.model,
      `change:${this.multi ? '_indices' : '_index'} change:_selected_labels`,
      this._showChoice
    );
    this.listenTo(this.model, 'change:placeholder', this._showPlaceholder);
    this.listenTo(this.model, 'change:disabled', this._showDisabled);
    this.listenTo(this.model, 'change:select_on_tab', () => {
      if (this.ts) {
        this.ts.settings.selectOnTab = !!this.model.get('select_on_tab');
      }
    });
    if (this.multi) {
      this.listenTo(this.model, 'change:max_items', this._showMaxItems);
      this._showMaxItems();
    }
    this._loadOptions();
    this._showDisabled();
    const mark = inputMark();
    whenFirstShown(this, this.el, () => {
      if (this.model.get('focus_after_init') && firstFocusWanted(this.el, mark)) {
        this._focus();
      }
    });
  }

  remove(): this {
    this._unwatchScroll();
    this._pending.clear();
    this.ts?.destroy();
    this.ts = null;
    return super.remove();
  }

  handle_message(content: ISearchMessage): void {
    if (content?.type === 'focus') {
      if (lateFocusWanted(this.el)) {
        this._focus();
      }
    } else if (content?.type === 'search_result') {
      this._onSearchResult(content);
    }
  }

  // --- the options ----------------------------------------------------------------------------

  /** Loads the options anew from `_labels` (local mode) or empties them (remote mode). */
  private _loadOptions(): void {
    const ts = this.ts;
    if (!ts) {
      return;
    }
    // Remote mode loads the first options again when the dropdown next takes the focus;
    // local mode has all of them already (tom-select skips a wrapper marked "preloaded").
    const remote = !!this.model.get('_remote');
    this._applying = true;
    try {
      ts.clear(true);
      ts.clearOptions(() => false);
      this._hits.clear();
      this._hitQuery = null;
      ts.wrapper.classList.toggle('preloaded', !remote);
      if (!remote) {
        const labels = (this.model.get('_labels') as string[]) ?? [];
        const descriptions = (this.model.get('_descriptions') as string[]) ?? [];
        ts.addOptions(labels.map((label, i) => optionData(i, String(label), String(descriptions[i] ?? ''))));
      }
    } finally {
      this._applying = false;
    }
    this._showChoice();
    if (ts.isOpen) {
      ts.refreshOptions(false);
      if (remote) {
        // the options found for the typed text were those of the earlier options
        ts.load(ts.inputValue());
      }
    }
  }

  /** Shows the kernel's choice; in remote mode the chosen labels come from `_selected_labels`. */
  private _showChoice(): void {
    const ts = this.ts;
    if (!ts) {
      return;
    }
    const indices = this.modelIndices();
    const labels = (this.model.get('_selected_labels') as string[]) ?? [];
    const values = indices.map((i) => String(i));
    this._applying = true;
    try {
      indices.forEach((index, k) => {
        const value = String(index);
        const label = labels.length === indices.length ? String(labels[k]) : null;
        const known = ts.options[value] as IOptionData | undefined;
        if (!known) {
          ts.addOption(optionData(index, label ?? `#${index}`, ''));
        } else if (label !== null && known.text !== label) {
          ts.updateOption(value, { ...known, text: label });
        }
      });
      const shown = ([] as string[]).concat(ts.getValue() as string | string[]).filter((v) => v !== '');
      if (shown.join(',') !== values.join(',')) {
        ts.setValue(values, true);
      }
      // The hidden <select> under the control holds the chosen options alone: tom-select leaves
      // an <option> behind for every option once chosen, and a silent change takes none out.
      ts.updateOriginalInput({ silent: true });
      ts.input.querySelectorAll('option:not(:checked)').forEach((option) => option.remove());
    } finally {
      this._applying = false;
    }
  }

  private _onUserChange(): void {
    const ts = this.ts;
    if (!ts || this._applying) {
      return;
    }
    const value = ts.getValue();
    const indices = ([] as string[])
      .concat(value)
      .filter((v) => v !== '')
      .map(Number)
      .filter((i) => Number.isInteger(i) && i >= 0);
    this.setModelIndices(indices);
  }

  // --- search -----------------------------------------------------------------------------------

  /**
   * The rank of each option for the typed text (see search_rank; 0 hides it). In remote mode
   * the kernel's hits count as well, ranked the same way.
   */
  private _scoreFunction(query: string): (item: IOptionData) => number {
    const text = searchText(query);
    const hits = this._hitQuery === query ? this._hits : null;
    return (item: IOptionData) => {
      const rank = searchRank(text, item.text, item.description);
      if (hits && hits.has(item.value)) {
        return Math.max(rank, 1);
      }
      return rank;
    };
  }

  private _load(query: string, callback: LoadCallback): void {
    if (!this.model.get('_remote')) {
      callback([], []);
      return;
    }
    const id = ++this._requestId;
    this._pending.set(id, callback);
    this.send({ type: 'search', query, request_id: id } as IEventMessage);
  }

  private _onSearchResult(content: ISearchMessage): void {
    const ts = this.ts;
    const id = Number(content.request_id);
    const callback = this._pending.get(id);
    if (!ts || !callback) {
      return;
    }
    if (Number(content.options_version) !== Number(this.model.get('_options_version'))) {
      // indices of other options than the view's: asked anew once the view has the kernel's
      // options (at once if it has them already, else when they come)
      this._pending.delete(id);
      callback([], []);
      if (Number(content.options_version) < Number(this.model.get('_options_version')) && ts.isOpen) {
        ts.load(ts.inputValue());
      }
      return;
    }
    // Older requests that are still open get no answer of their own any more.
    for (const [older, done] of this._pending) {
      if (older < id) {
        this._pending.delete(older);
        done([], []);
      }
    }
    this._pending.delete(id);
    const rows = Array.isArray(content.options) ? content.options : [];
    const found = rows
      .filter((row): row is unknown[] => Array.isArray(row) && row.length >= 2)
      .map((row) => optionData(Number(row[0]), String(row[1]), String(row[2] ?? '')))
      .filter((data) => Number.isInteger(data.index) && data.index >= 0);
    // Only the newest answer and the chosen options stay in the list.
    this._hits = new Set(found.map((data) => data.value));
    this._hitQuery = ts.inputValue();
    ts.clearOptions();
    callback(found, []);
  }

  // --- look and focus ---------------------------------------------------------------------------

  /**
   * Tom Select refreshes the list a moment after the last keystroke, and that refresh opens
   * the dropdown and takes the focus back. Once a choice closed the list or the user left
   * the control, a refresh still waiting would reopen it over the dialog and pull the focus
   * out of the field the user went on to.
   */
  private _dropStaleRefresh(): void {
    const ts = this.ts as unknown as { refreshTimeout?: number | null } | null;
    if (ts?.refreshTimeout) {
      window.clearTimeout(ts.refreshTimeout);
      ts.refreshTimeout = null;
    }
  }

  /**
   * Enter (or Tab, where Tab picks) typed right after the search text picks from the options of
   * that text: the refresh that tom-select keeps for a moment after the last keystroke runs
   * first, so the pick is the first option of the typed text, not of the text before it.
   */
  private _searchBeforePick(event: KeyboardEvent): void {
    const ts = this.ts as unknown as {
      refreshTimeout?: number | null;
      settings: { selectOnTab?: boolean };
      _onInput(): void;
    } | null;
    if (!ts?.refreshTimeout || event.isComposing) {
      return;
    }
    if (event.key !== 'Enter' && !(event.key === 'Tab' && ts.settings.selectOnTab)) {
      return;
    }
    window.clearTimeout(ts.refreshTimeout);
    ts.refreshTimeout = null;
    ts._onInput();
  }

  /** A pick or leaving the control ends the search: the typed text goes (the input stays). */
  private _dropSearchText(): void {
    const ts = this.ts;
    if (!ts || !this.multi || this._applying || ts.inputValue() === '') {
      return;
    }
    ts.setTextboxValue('');
    if (ts.isOpen) {
      ts.refreshOptions(false);
    }
  }

  /**
   * A control reached by Tab takes the focus with its list closed: an open list would lie over
   * the dialog below it, and the click meant for Execute there would pick an option instead (the
   * list opens as soon as the user types or presses Down). A click on the control opens it.
   */
  private _onFocusIn = (): void => {
    const ts = this.ts;
    if (!ts || !lastPressWasAKey() || !ts.settings.openOnFocus) {
      return;
    }
    ts.settings.openOnFocus = false;
    window.setTimeout(() => {
      if (this.ts) {
        this.ts.settings.openOnFocus = true;
      }
    }, 0);
  };

  private _focus(): void {
    const ts = this.ts;
    if (!ts || !this.el.isConnected) {
      return;
    }
    // Focus without opening the list: it opens as soon as the user types or presses Down.
    const openOnFocus = ts.settings.openOnFocus;
    ts.settings.openOnFocus = false;
    ts.focus();
    window.setTimeout(() => {
      if (this.ts) {
        this.ts.settings.openOnFocus = openOnFocus;
      }
    }, 0);
    if (document.activeElement !== ts.control_input) {
      focusQuietly(ts.control_input);
    }
  }

  private _showPlaceholder(): void {
    if (this.ts) {
      this.ts.settings.placeholder = String(this.model.get('placeholder') ?? '');
      this.ts.inputState();
    }
  }

  private _showDisabled(): void {
    this.ts?.setDisabled(!!this.model.get('disabled'));
  }

  private _maxItems(): number | null {
    const max = this.model.get('max_items');
    return typeof max === 'number' && max > 0 ? max : null;
  }

  private _showMaxItems(): void {
    const ts = this.ts;
    if (!ts) {
      return;
    }
    ts.setMaxItems(this._maxItems());
    // No choice allowed at all.
    ts.setLocked(this.model.get('max_items') === 0);
  }

  /** The dropdown hangs in the page's body: it follows the control when the notebook scrolls. */
  private _watchScroll(): void {
    if (this._stopScrollWatch) {
      return;
    }
    this._stopScrollWatch = onAnyScroll((event) => {
      const ts = this.ts;
      if (ts && ts.isOpen && !ts.dropdown.contains(event.target as Node)) {
        ts.positionDropdown();
      }
    });
  }

  private _unwatchScroll(): void {
    this._stopScrollWatch?.();
    this._stopScrollWatch = null;
  }
}

export class TbmSingleselectView extends SelectView {
  protected readonly multi = false;

  protected modelIndices(): number[] {
    const index = Number(this.model.get('_index'));
    return Number.isInteger(index) && index >= 0 ? [index] : [];
  }

  protected setModelIndices(indices: number[]): void {
    this.model.set({ _index: indices.length ? indices[0] : -1, _choice_version: this.model.get('_options_version') });
    this.touch();
  }
}

export class TbmMultiselectView extends SelectView {
  protected readonly multi = true;

  protected modelIndices(): number[] {
    const indices = (this.model.get('_indices') as number[]) ?? [];
    return indices.map(Number).filter((i) => Number.isInteger(i) && i >= 0);
  }

  protected setModelIndices(indices: number[]): void {
    this.model.set({ _indices: indices, _choice_version: this.model.get('_options_version') });
    this.touch();
  }
}
