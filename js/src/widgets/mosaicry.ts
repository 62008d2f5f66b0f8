// The grid of the library mosaicry (kernel side: mosaicry.grid.MosaicGrid): tabloom's data
// grid with grid options.
//
// - Its height holds the frame's rows plus the two header lines, within
//   "minVisibleRows" .. "maxVisibleRows" (counted in rows).
// - Rows are selected with the mouse and the keys; every change of the selection is sent as
//   {"type": "mosaicry_selection", "ranges": [[first, last], ...]}.
// - With "enableColumnReorder", a column's header dragged onto another column sends
//   {"type": "mosaicry_move_column", "from": i, "to": j}; the kernel shows the new order.
import { BasicMouseHandler, BasicSelectionModel, DataGrid } from '@lumino/datagrid';

import { IEventMessage, protocolDefaults } from './common';
import { TbmGridModel, TbmGridView } from './grid';

const DRAG_THRESHOLD = 4;

interface IGridOptions {
  minVisibleRows?: number;
  maxVisibleRows?: number;
  enableColumnReorder?: boolean;
}

export class MosaicryGridModel extends TbmGridModel {
  defaults(): Record<string, unknown> {
    return {
      ...super.defaults(),
      ...protocolDefaults('Grid', 'Mosaicry'),
      grid_options: {},
      show_toolbar: false
    };
  }
}

/**
 * Row selection and hover from lumino's handler; with column moves allowed, a press on a
 * column header that is dragged onto another column moves that column there.
 */
class MosaicMouseHandler extends BasicMouseHandler {
  constructor(canMove: () => boolean, onMove: (from: number, to: number) => void) {
    super();
    this._canMove = canMove;
    this._onMove = onMove;
  }

  onMouseHover(grid: DataGrid, event: MouseEvent): void {
    super.onMouseHover(grid, event);
    const hit = grid.hitTest(event.clientX, event.clientY);
    if (this._canMove() && hit.region === 'column-header' && !onResizeEdge(hit)) {
      grid.viewport.node.style.cursor = 'grab';
    }
  }

  onMouseDown(grid: DataGrid, event: MouseEvent): void {
    const hit = grid.hitTest(event.clientX, event.clientY);
    if (event.button === 0 && this._canMove() && hit.region === 'column-header' && !onResizeEdge(hit)) {
      this._drag = { column: hit.column, x: event.clientX, moved: false };
      return;
    }
    this._drag = null;
    super.onMouseDown(grid, event);
  }

  onMouseMove(grid: DataGrid, event: MouseEvent): void {
    const drag = this._drag;
    if (!drag) {
      super.onMouseMove(grid, event);
      return;
    }
    if (Math.abs(event.clientX - drag.x) > DRAG_THRESHOLD) {
      drag.moved = true;
      grid.viewport.node.style.cursor = 'grabbing';
    }
  }

  onMouseUp(grid: DataGrid, event: MouseEvent): void {
    const drag = this._drag;
    this._drag = null;
    if (!drag) {
      super.onMouseUp(grid, event);
      return;
    }
    grid.viewport.node.style.cursor = '';
    if (!drag.moved) {
      return;
    }
    const hit = grid.hitTest(event.clientX, event.clientY);
    if ((hit.region === 'column-header' || hit.region === 'body') && hit.column !== drag.column && hit.column >= 0) {
      this._onMove(drag.column, hit.column);
    }
  }

  release(): void {
    this._drag = null;
    super.release();
  }

  private _canMove: () => boolean;
  private _onMove: (from: number, to: number) => void;
  private _drag: { column: number; x: number; moved: boolean } | null = null;
}

function onResizeEdge(hit: DataGrid.HitTestResult): boolean {
  return hit.x <= 5 || hit.width - hit.x <= 6;
}

export class MosaicryGridView extends TbmGridView {
  render(): void {
    super.render();
    this.el.classList.add('tabloom-mosaicry-grid');
    const grid = this.dataGrid;
    const dataModel = this.gridDataModel;
    if (grid && dataModel) {
      const selection = new BasicSelectionModel({ dataModel, selectionMode: 'row' });
      grid.selectionModel = selection;
      selection.changed.connect(this._sendSelection, this);
      this._selection = selection;
      grid.mouseHandler = new MosaicMouseHandler(
        () => Boolean(this._options().enableColumnReorder),
        (from, to) => this._moveColumn(from, to)
      );
    }
    this.listenTo(this.model, 'change:_data_version', this._afterReset);
    this.listenTo(this.model, 'change:grid_options', this._applyHeight);
    this._applyHeight();
  }

  private _options(): IGridOptions {
    return (this.model.get('grid_options') as IGridOptions) ?? {};
  }

  /** The rows plus the two header lines, within the options' bounds. */
  private _applyHeight(): void {
    const options = this._options();
    const min = options.minVisibleRows;
    const max = options.maxVisibleRows;
    if (typeof min !== 'number' && typeof max !== 'number') {
      return;
    }
    const rows = ((this.model.get('_row_count') as number) ?? 0) + 2;
    let visible = rows;
    if (typeof max === 'number') {
      visible = Math.min(visible, max);
    }
    if (typeof min === 'number') {
      visible = Math.max(visible, min);
    }
    const dataRows = Math.max(0, visible - 2);
    const metrics = this.gridMetrics;
    const height = metrics.headerHeight + dataRows * metrics.rowHeight + metrics.scrollbarAllowance + 2;
    this.gridHost.style.height = `${height}px`;
  }

  /**
   * A new frame clears the selection (as the kernel does); a column move keeps the place and
   * the selected rows (the grid keeps them through the reset unless it emptied itself).
   */
  private _afterReset(): void {
    this._applyHeight();
    const kept = this._keptAfterMove;
    const grid = this.dataGrid;
    if (!kept || !grid) {
      this._keptAfterMove = null;
      this._selection?.clear();
      return;
    }
    requestAnimationFrame(() => {
      this._keptAfterMove = null;
      grid.scrollTo(kept.x, kept.y);
      if (this._ranges().length > 0) {
        return;
      }
      // a selected row selected again would be deselected: only an emptied selection is restored
      const lastColumn = Math.max(0, (grid.dataModel?.columnCount('body') ?? 1) - 1);
      for (const [first, last] of kept.ranges) {
        this._selection?.select({
          r1: first,
          c1: 0,
          r2: last,
          c2: lastColumn,
          cursorRow: first,
          cursorColumn: 0,
          clear: 'none'
        });
      }
    });
  }

  private _moveColumn(from: number, to: number): void {
    const grid = this.dataGrid;
    if (grid) {
      this._keptAfterMove = { x: grid.scrollX, y: grid.scrollY, ranges: this._ranges() };
    }
    this.send({ type: 'mosaicry_move_column', from, to } as IEventMessage);
  }

  private _ranges(): Array<[number, number]> {
    const ranges: Array<[number, number]> = [];
    if (!this._selection) {
      return ranges;
    }
    for (const s of this._selection.selections()) {
      ranges.push([Math.min(s.r1, s.r2), Math.max(s.r1, s.r2)]);
    }
    return ranges;
  }

  private _sendSelection(): void {
    if (this._keptAfterMove) {
      // the reset of a column move clears the selection, which is then restored: no change
      return;
    }
    const ranges = this._ranges();
    const key = JSON.stringify(ranges);
    if (key === this._lastSent) {
      return;
    }
    this._lastSent = key;
    this.send({ type: 'mosaicry_selection', ranges } as IEventMessage);
  }

  private _selection: BasicSelectionModel | null = null;
  private _keptAfterMove: { x: number; y: number; ranges: Array<[number, number]> } | null = null;
  private _lastSent = '[]';
}
