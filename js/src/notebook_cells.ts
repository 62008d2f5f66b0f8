// Reading and writing the notebook cells around a widget's output. The plugin hands over
// the application's shell; the notebook panels in its main area are found by shape (a panel
// whose content has cells and a shared model), so no notebook package is needed.

interface ISharedCell {
  getSource(): string;
  setSource(source: string): void;
}

interface ICellModel {
  sharedModel: ISharedCell;
  /** Code cells: whether their outputs are trusted (Notebook 7's header shows the notebook's). */
  trusted?: boolean;
  getMetadata(key: string): unknown;
  setMetadata(key: string, value: unknown): void;
  deleteMetadata(key: string): void;
}

interface ICellWidget {
  node: HTMLElement;
  model: ICellModel;
}

interface INotebookWidget {
  widgets: readonly ICellWidget[];
  activeCellIndex: number;
  activeCell: ICellWidget | null;
  model: {
    sharedModel: {
      insertCell(index: number, cell: { cell_type: string; source: string; metadata: Record<string, unknown> }): unknown;
    };
  } | null;
}

interface IShellLike {
  widgets(area?: string): Iterable<unknown>;
}

let shell: IShellLike | null = null;

/** Called once by the plugin. */
export function setShell(value: unknown): void {
  const candidate = value as IShellLike | null;
  shell = candidate && typeof candidate.widgets === 'function' ? candidate : null;
}

function notebookOf(panel: unknown): INotebookWidget | null {
  const content = (panel as { content?: unknown })?.content as INotebookWidget | undefined;
  if (!content || !Array.isArray(content.widgets) || !content.model?.sharedModel) {
    return null;
  }
  return content;
}

/** The notebook and the index of the cell whose output holds `el`, when there is one. */
function cellOf(el: HTMLElement): { notebook: INotebookWidget; index: number } | null {
  if (!shell || !el.isConnected) {
    return null;
  }
  for (const panel of shell.widgets('main')) {
    const node = (panel as { node?: HTMLElement }).node;
    if (!node || !node.contains(el)) {
      continue;
    }
    const notebook = notebookOf(panel);
    if (!notebook) {
      return null;
    }
    const index = notebook.widgets.findIndex((cell) => cell.node.contains(el));
    return index < 0 ? null : { notebook, index };
  }
  return null;
}

/** The source of the cell whose output holds `el`, or null outside a notebook. */
export function sourceOfCellAround(el: HTMLElement): string | null {
  const found = cellOf(el);
  return found ? found.notebook.widgets[found.index].model.sharedModel.getSource() : null;
}

const MARK = 'tabloom';

/** What was last written into each marked cell (by its model), while this page lives. */
const written = new WeakMap<object, string>();

/**
 * Keeps `code` in the code cell right below the cell whose output holds `el`. The cell is
 * one this module created and marked; its text is replaced only while it still holds what
 * was last written there: once the user has edited it (or when this page did not write it),
 * it is theirs (the mark is dropped) and a new cell takes the code. Returns whether the
 * code is now in the cell below.
 */
export function writeBelowCellAround(el: HTMLElement, code: string): boolean {
  const found = cellOf(el);
  if (!found) {
    return false;
  }
  const { notebook, index } = found;
  const below = notebook.widgets[index + 1];
  const marked = below && (below.model.getMetadata(MARK) as { live_code_export?: boolean } | undefined)?.live_code_export;
  if (below && marked) {
    const now = below.model.sharedModel.getSource();
    if (now === code || now === written.get(below.model)) {
      if (now !== code) {
        below.model.sharedModel.setSource(code);
      }
      written.set(below.model, code);
      return true;
    }
    below.model.deleteMetadata(MARK);
  }
  if (!code) {
    return false;
  }
  // The new cell must not take the place of the active cell (the notebook keeps the active
  // index, which would make the new cell active and move the typing into it) nor the focus.
  const active = notebook.activeCell;
  const focused = document.activeElement as HTMLElement | null;
  notebook.model!.sharedModel.insertCell(index + 1, {
    cell_type: 'code',
    source: code,
    metadata: { [MARK]: { live_code_export: true } }
  });
  const activeNow = active ? notebook.widgets.indexOf(active) : -1;
  if (activeNow >= 0 && notebook.activeCellIndex !== activeNow) {
    notebook.activeCellIndex = activeNow;
  }
  if (focused && focused.isConnected && document.activeElement !== focused) {
    focused.focus({ preventScroll: true });
  }
  const created = notebook.widgets[index + 1];
  if (created) {
    // a cell written for the user is trusted like one the user creates
    if (created.model.trusted === false) {
      created.model.trusted = true;
    }
    written.set(created.model, code);
  }
  return true;
}
