// The main window's data grid (kernel side: tabloom.grid.GridWidget).
//
// A virtualised @lumino/datagrid DataGrid whose data model asks the kernel for the
// block of rows and columns in view ({"type": "tbm_fetch", ...}) and caches the answers
// ({"type": "tbm_block", ...}); the frame itself never comes to the browser. Blocks lie
// on a fixed raster of BLOCK_ROWS x BLOCK_COLUMNS cells, so a cell is always formatted
// with the same neighbours and reads the same whenever it is fetched again. The first
// block comes with the widget's state (`_first_block`): a new view draws its first screen
// with rows in one paint, without waiting for an answer. Around the rows in view the data
// model fetches ahead: the blocks next to the view, one more in the direction of the last
// scroll, and the last rows of the frame (where a scroll to the end lands), so that a scroll
// mostly draws from blocks the page has; a block is asked for once (until it leaves the cache).
//
// The column header has two lines: the column's name (a click sends
// "tbm_column_retitle") and its data type (a click sends "tbm_change_dtype"). A double
// click on a cell opens its text in a read-only field; selecting text there sends
// "tbm_cell_text_selection". "column_index" counts the shown columns from 1.
import { DOMWidgetModel, DOMWidgetView } from '@jupyter-widgets/base';
import {
  BasicKeyHandler,
  BasicMouseHandler,
  CellRenderer,
  DataGrid,
  DataModel,
  GraphicsContext,
  TextRenderer
} from '@lumino/datagrid';
import { MessageLoop } from '@lumino/messaging';
import { Widget } from '@lumino/widgets';

import { IEventMessage, inputMark, lateFocusWanted, protocolDefaults } from './common';
import { sourceOfCellAround, writeBelowCellAround } from '../notebook_cells';

const BLOCK_ROWS = 64;
const BLOCK_COLUMNS = 32;
const MAX_CACHED_BLOCKS = 512;
/** Row blocks fetched ahead beyond the view: on each side, and further in the scroll's direction. */
const PREFETCH_AROUND = 1;
const PREFETCH_AHEAD = 2;
const ROW_HEIGHT = 24;
const HEADER_LINE_HEIGHT = 22;
const MAX_GRID_HEIGHT = 480;
const SCROLLBAR_ALLOWANCE = 18;
/** No character of the grid's font is wider than this (px): a quick bound before measuring. */
const MAX_CHAR_WIDTH = 14;
/** The room beside a cell's text: the renderer's padding on both sides and the grid line. */
const CELL_PADDING = 20;
const MIN_COLUMN_WIDTH = 56;
const MAX_COLUMN_WIDTH = 320;
const SELECTION_REST_MS = 400;

/**
 * The number of grids in the page that have not painted their first screen yet, in a global
 * that the charts' front-end code reads: its one-time evaluation (a long task of about a second)
 * waits while a grid is about to paint its first rows.
 */
const FIRST_PAINTS_PENDING = '__tabloomFirstPaintsPending';

function countFirstPaint(change: number): void {
  const store = globalThis as unknown as Record<string, number | undefined>;
  store[FIRST_PAINTS_PENDING] = Math.max(0, (store[FIRST_PAINTS_PENDING] ?? 0) + change);
}

/** One shown column, as the kernel describes it in `_columns`. */
interface IColumn {
  label: string;
  dtype: string;
}

/** The kernel's answer to a fetch. */
interface IBlockMessage {
  type: 'tbm_block';
  request_id: number;
  version: number;
  row_start: number;
  row_end: number;
  col_start: number;
  col_end: number;
  rows: string[][];
  index: string[];
}

export class TbmGridModel extends DOMWidgetModel {
  defaults(): Record<string, unknown> {
    return {
      ...super.defaults(),
      ...protocolDefaults('Grid'),
      _row_count: 0,
      _columns: [],
      _index_name: '',
      _index_widest: '',
      _data_version: 0,
      _first_block: {},
      _refresh_counter: 0
    };
  }
}

/**
 * The grid's data model: the shape and the headers come from the widget's state, the
 * cells from blocks fetched on demand. A cell whose block has not arrived yet is empty;
 * its arrival repaints that block.
 */
class BlockDataModel extends DataModel {
  constructor(send: (message: IEventMessage) => void) {
    super();
    this._send = send;
  }

  /**
   * Takes the widget's new state and drops every cached block; `first`, the first block of
   * the new frame when the state brings it, is kept at once. Returns whether it was kept.
   */
  reset(rowCount: number, columns: IColumn[], indexName: string, version: number, first?: IBlockMessage): boolean {
    this._rowCount = rowCount;
    this._columns = columns;
    this._indexName = indexName;
    this._version = version;
    this._blocks.clear();
    this._index.clear();
    this._pending.clear();
    const kept = !!first && this._isFirstBlock(first);
    if (kept) {
      this._store(first);
    }
    this.emitChanged({ type: 'model-reset' });
    return kept;
  }

  get columns(): IColumn[] {
    return this._columns;
  }

  rowCount(region: DataModel.RowRegion): number {
    return region === 'body' ? this._rowCount : 2;
  }

  columnCount(region: DataModel.ColumnRegion): number {
    return region === 'body' ? this._columns.length : 1;
  }

  data(region: DataModel.CellRegion, row: number, column: number): string {
    switch (region) {
      case 'corner-header':
        return row === 0 ? this._indexName : '';
      case 'column-header': {
        const col = this._columns[column];
        if (!col) {
          return '';
        }
        return row === 0 ? col.label : col.dtype;
      }
      case 'row-header': {
        const rowBlock = Math.floor(row / BLOCK_ROWS);
        const index = this._index.get(rowBlock);
        if (index === undefined) {
          this._request(rowBlock, 0);
          return '';
        }
        return index[row - rowBlock * BLOCK_ROWS] ?? '';
      }
      case 'body': {
        const rowBlock = Math.floor(row / BLOCK_ROWS);
        const columnBlock = Math.floor(column / BLOCK_COLUMNS);
        const block = this._blocks.get(blockKey(rowBlock, columnBlock));
        if (block === undefined) {
          this._request(rowBlock, columnBlock);
          return '';
        }
        const cells = block[row - rowBlock * BLOCK_ROWS];
        return cells ? cells[column - columnBlock * BLOCK_COLUMNS] ?? '' : '';
      }
    }
    return '';
  }

  /** Stores a block from the kernel; returns false for a block of an older frame. */
  receive(message: IBlockMessage): boolean {
    if (message.version !== this._version) {
      return false;
    }
    this._store(message);
    const rowSpan = message.row_end - message.row_start;
    if (rowSpan > 0) {
      this.emitChanged({
        type: 'cells-changed',
        region: 'row-header',
        row: message.row_start,
        column: 0,
        rowSpan,
        columnSpan: 1
      });
      const columnSpan = message.col_end - message.col_start;
      if (columnSpan > 0) {
        this.emitChanged({
          type: 'cells-changed',
          region: 'body',
          row: message.row_start,
          column: message.col_start,
          rowSpan,
          columnSpan
        });
      }
    }
    return true;
  }

  /**
   * Fetches the blocks around the rows `firstRow`..`lastRow` and the columns
   * `firstColumn`..`lastColumn` in view that the page has not asked for: PREFETCH_AROUND row
   * blocks on each side, PREFETCH_AHEAD in the direction of the scroll (`direction` > 0: down,
   * < 0: up), and the frame's last row block. The blocks in view come first (the paint has
   * just asked for them), the nearest of the others next.
   */
  prefetch(firstRow: number, lastRow: number, firstColumn: number, lastColumn: number, direction: number): void {
    if (this._rowCount === 0 || this._columns.length === 0) {
      return;
    }
    const lastRowBlock = Math.floor((this._rowCount - 1) / BLOCK_ROWS);
    const top = Math.floor(Math.max(0, firstRow) / BLOCK_ROWS);
    const bottom = Math.floor(Math.min(this._rowCount - 1, Math.max(firstRow, lastRow)) / BLOCK_ROWS);
    const left = Math.floor(Math.max(0, firstColumn) / BLOCK_COLUMNS);
    const right = Math.floor(Math.min(this._columns.length - 1, Math.max(firstColumn, lastColumn)) / BLOCK_COLUMNS);
    const rowBlocks: number[] = [];
    const reach = (b: number): void => {
      if (b >= 0 && b <= lastRowBlock && !rowBlocks.includes(b)) {
        rowBlocks.push(b);
      }
    };
    for (let b = top; b <= bottom; b++) {
      reach(b);
    }
    const after = direction < 0 ? PREFETCH_AROUND : PREFETCH_AROUND + PREFETCH_AHEAD;
    const before = direction < 0 ? PREFETCH_AROUND + PREFETCH_AHEAD : PREFETCH_AROUND;
    for (let k = 1; k <= Math.max(after, before); k++) {
      if (k <= after) {
        reach(bottom + k);
      }
      if (k <= before) {
        reach(top - k);
      }
    }
    reach(lastRowBlock);
    for (const b of rowBlocks) {
      for (let c = left; c <= right; c++) {
        if (!this._blocks.has(blockKey(b, c))) {
          this._request(b, c);
        }
      }
    }
  }

  /** Whether `block` is this frame's whole first cell of the raster (rows and index). */
  private _isFirstBlock(block: IBlockMessage): boolean {
    const rows = Math.min(BLOCK_ROWS, this._rowCount);
    const columns = Math.min(BLOCK_COLUMNS, this._columns.length);
    return (
      block.version === this._version &&
      block.row_start === 0 &&
      block.col_start === 0 &&
      block.row_end === rows &&
      block.col_end === columns &&
      Array.isArray(block.rows) &&
      Array.isArray(block.index) &&
      block.rows.length === rows &&
      block.index.length === rows
    );
  }

  private _store(message: IBlockMessage): void {
    const rowBlock = Math.floor(message.row_start / BLOCK_ROWS);
    const columnBlock = Math.floor(message.col_start / BLOCK_COLUMNS);
    const key = blockKey(rowBlock, columnBlock);
    this._pending.delete(key);
    while (this._blocks.size >= MAX_CACHED_BLOCKS) {
      this._blocks.delete(this._blocks.keys().next().value as string);
    }
    while (this._index.size >= MAX_CACHED_BLOCKS) {
      this._index.delete(this._index.keys().next().value as number);
    }
    this._blocks.set(key, message.rows);
    this._index.set(rowBlock, message.index);
  }

  private _request(rowBlock: number, columnBlock: number): void {
    const key = blockKey(rowBlock, columnBlock);
    if (this._pending.has(key)) {
      return;
    }
    this._pending.add(key);
    const rowStart = rowBlock * BLOCK_ROWS;
    const colStart = columnBlock * BLOCK_COLUMNS;
    this._send({
      type: 'tbm_fetch',
      request_id: ++this._requestCounter,
      row_start: rowStart,
      row_end: Math.min(rowStart + BLOCK_ROWS, this._rowCount),
      col_start: colStart,
      col_end: Math.min(colStart + BLOCK_COLUMNS, this._columns.length)
    });
  }

  private _send: (message: IEventMessage) => void;
  private _rowCount = 0;
  private _columns: IColumn[] = [];
  private _indexName = '';
  private _version = -1;
  private _requestCounter = 0;
  private _blocks = new Map<string, string[][]>();
  private _index = new Map<number, string[]>();
  private _pending = new Set<string>();
}

function blockKey(rowBlock: number, columnBlock: number): string {
  return `${rowBlock}:${columnBlock}`;
}

/** What lumino's DataGrid paints its cells with (members of its own, read where they are there). */
interface ICellPainting {
  _drawCells?: (region: unknown) => void;
  _blitContent?: (source: HTMLCanvasElement, x: number, y: number, w: number, h: number, dx: number, dy: number) => void;
  _buffer?: HTMLCanvasElement;
}

/**
 * lumino draws each cell into an off-screen buffer and copies it onto the shown canvas at once,
 * cell by cell. Where the page draws canvases without a GPU (a software canvas), a copy from a
 * canvas that was drawn on since its last copy makes the browser snapshot the whole buffer: about
 * 1.5 ms a cell, a third of a second and more for a screen of 20 x 18 cells, the most of the
 * grid's first paint and of each scroll. Here the copies of a region's cells wait until all of
 * them are drawn, and then go in the same order from one snapshot. The result is the same
 * picture, since every cell stays within its own rectangle of the buffer (the renderers below
 * clip to their cells). A lumino without these members paints as it does.
 */
function copyCellsOnceDrawn(grid: DataGrid): void {
  const painting = grid as unknown as ICellPainting;
  const draw = painting._drawCells;
  const copy = painting._blitContent;
  if (typeof draw !== 'function' || typeof copy !== 'function') {
    return;
  }
  type Copy = Parameters<NonNullable<ICellPainting['_blitContent']>>;
  let waiting: Copy[] | null = null;
  painting._blitContent = function (this: unknown, ...args: Copy): void {
    if (waiting && args[0] === painting._buffer) {
      waiting.push(args);
      return;
    }
    copy.apply(this, args);
  };
  painting._drawCells = function (this: unknown, region: unknown): void {
    if (waiting) {
      draw.call(this, region);
      return;
    }
    waiting = [];
    try {
      draw.call(this, region);
    } finally {
      const copies = waiting;
      waiting = null;
      for (const args of copies) {
        copy.apply(this, args);
      }
    }
  };
}

/** lumino's text renderer, kept within the cell's rectangle (see copyCellsOnceDrawn). */
class CellTextRenderer extends TextRenderer {
  paint(gc: GraphicsContext, config: CellRenderer.CellConfig): void {
    gc.save();
    gc.beginPath();
    gc.rect(config.x, config.y, config.width, config.height);
    gc.clip();
    super.paint(gc, config);
    gc.restore();
  }
}

/**
 * A DataGrid whose first screen costs one paint. A grid of no size yet has nothing to
 * repaint: the full repaint that lumino asks for when the grid is attached would come after
 * the grid got its size, which paints it whole already, and paint everything a second time.
 */
class OnePaintDataGrid extends DataGrid {
  constructor(options: DataGrid.IOptions) {
    super(options);
    copyCellsOnceDrawn(this);
  }

  /** Called after a paint of the content with the rows and columns in view and the scroll's direction. */
  onViewPainted: ((firstRow: number, lastRow: number, firstColumn: number, lastColumn: number, direction: number) => void) | null =
    null;

  protected repaintContent(): void {
    if (this.viewportWidth === 0 || this.viewportHeight === 0) {
      return;
    }
    super.repaintContent();
  }

  protected paintContent(rx: number, ry: number, rw: number, rh: number): void {
    super.paintContent(rx, ry, rw, rh);
    const report = this.onViewPainted;
    if (!report || this.pageHeight <= 0 || this.pageWidth <= 0) {
      return;
    }
    const y = this.scrollY;
    const direction = Math.sign(y - this._lastScrollY) || this._lastDirection;
    this._lastScrollY = y;
    this._lastDirection = direction;
    const firstRow = this.rowAt('body', y);
    const lastRow = this.rowAt('body', y + this.pageHeight - 1);
    const firstColumn = this.columnAt('body', this.scrollX);
    const lastColumn = this.columnAt('body', this.scrollX + this.pageWidth - 1);
    if (firstRow < 0 || firstColumn < 0) {
      return;
    }
    // beyond the last row or column (-1): the view ends with the frame
    report(
      firstRow,
      lastRow < 0 ? Number.MAX_SAFE_INTEGER : lastRow,
      firstColumn,
      lastColumn < 0 ? Number.MAX_SAFE_INTEGER : lastColumn,
      direction
    );
  }

  private _lastScrollY = 0;
  private _lastDirection = 1;
}

/**
 * The grid's mouse handling: resizing and hover from lumino's handler, plus a click on a
 * header line (without a drag) and a double click on a cell.
 */
class GridMouseHandler extends BasicMouseHandler {
  constructor(
    onHeaderClick: (line: number, column: number) => void,
    onCellDoubleClick: (row: number, column: number, event: MouseEvent) => void
  ) {
    super();
    this._onHeaderClick = onHeaderClick;
    this._onCellDoubleClick = onCellDoubleClick;
  }

  onMouseHover(grid: DataGrid, event: MouseEvent): void {
    super.onMouseHover(grid, event);
    const hit = grid.hitTest(event.clientX, event.clientY);
    if (hit.region === 'column-header' && !onResizeEdge(hit)) {
      grid.viewport.node.style.cursor = 'pointer';
    }
  }

  onMouseDown(grid: DataGrid, event: MouseEvent): void {
    const hit = grid.hitTest(event.clientX, event.clientY);
    this._press =
      event.button === 0 && hit.region === 'column-header' && !onResizeEdge(hit)
        ? { line: hit.row, column: hit.column, x: event.clientX, y: event.clientY }
        : null;
    super.onMouseDown(grid, event);
  }

  onMouseUp(grid: DataGrid, event: MouseEvent): void {
    super.onMouseUp(grid, event);
    const press = this._press;
    this._press = null;
    if (!press || Math.abs(event.clientX - press.x) > 4 || Math.abs(event.clientY - press.y) > 4) {
      return;
    }
    const hit = grid.hitTest(event.clientX, event.clientY);
    if (hit.region === 'column-header' && hit.row === press.line && hit.column === press.column) {
      this._onHeaderClick(press.line, press.column);
    }
  }

  onMouseDoubleClick(grid: DataGrid, event: MouseEvent): void {
    const hit = grid.hitTest(event.clientX, event.clientY);
    if (hit.region === 'body') {
      event.preventDefault();
      event.stopPropagation();
      this._onCellDoubleClick(hit.row, hit.column, event);
      return;
    }
    super.onMouseDoubleClick(grid, event);
  }

  private _onHeaderClick: (line: number, column: number) => void;
  private _onCellDoubleClick: (row: number, column: number, event: MouseEvent) => void;
  private _press: { line: number; column: number; x: number; y: number } | null = null;
}

function onResizeEdge(hit: DataGrid.HitTestResult): boolean {
  return hit.x <= 5 || hit.width - hit.x <= 6;
}

/** The value of a JupyterLab theme variable, or the fallback outside JupyterLab. */
function themeValue(name: string, fallback: string): string {
  const value = getComputedStyle(document.body).getPropertyValue(name).trim();
  return value || fallback;
}

/**
 * The grids drawn in the page, told when JupyterLab changes its theme: a canvas keeps the
 * colours it was given, so each grid takes the new theme's colours. One observer for all of
 * them (JupyterLab marks the theme on the body once its style sheet is in).
 */
const themedGrids = new Set<{ restyle(): void }>();
let themeObserver: MutationObserver | null = null;

function followTheme(grid: { restyle(): void }): void {
  themedGrids.add(grid);
  if (!themeObserver) {
    themeObserver = new MutationObserver(() => themedGrids.forEach(g => g.restyle()));
    themeObserver.observe(document.body, { attributes: true, attributeFilter: ['data-jp-theme-name'] });
  }
}

function leaveTheme(grid: { restyle(): void }): void {
  themedGrids.delete(grid);
  if (themedGrids.size === 0 && themeObserver) {
    themeObserver.disconnect();
    themeObserver = null;
  }
}

export class TbmGridView extends DOMWidgetView {
  /** For views built on this grid: the lumino grid (once rendered), its host and data model. */
  protected get dataGrid(): DataGrid | null {
    return this._grid;
  }

  protected get gridHost(): HTMLDivElement {
    return this._host;
  }

  protected get gridDataModel(): DataModel | null {
    return this._dataModel;
  }

  /** The grid's row metrics (px), for views that size it. */
  protected get gridMetrics(): { rowHeight: number; headerHeight: number; scrollbarAllowance: number } {
    return { rowHeight: ROW_HEIGHT, headerHeight: 2 * HEADER_LINE_HEIGHT, scrollbarAllowance: SCROLLBAR_ALLOWANCE };
  }

  render(): void {
    countFirstPaint(1);
    this._firstPaintPending = true;
    this.el.classList.add('tabloom-grid');
    // The grid lives in a box of its own: the widget's layout owns the element's style.
    this._host = document.createElement('div');
    this._host.className = 'tabloom-grid-host';
    this.el.appendChild(this._host);
    this._dataModel = new BlockDataModel(message => this.send(message));
    const grid = new OnePaintDataGrid({
      defaultSizes: {
        rowHeight: ROW_HEIGHT,
        columnWidth: 110,
        rowHeaderWidth: 64,
        columnHeaderHeight: HEADER_LINE_HEIGHT
      },
      headerVisibility: 'all',
      style: this._gridStyle()
    });
    grid.dataModel = this._dataModel;
    const dataModel = this._dataModel;
    grid.onViewPainted = (r1, r2, c1, c2, direction) => dataModel.prefetch(r1, r2, c1, c2, direction);
    grid.keyHandler = new BasicKeyHandler();
    grid.mouseHandler = new GridMouseHandler(
      (line, column) => this._onHeaderClick(line, column),
      (row, column, event) => this._openCellText(row, column, event)
    );
    grid.cellRenderers.update(this._renderers());
    this._grid = grid;

    this.listenTo(this.model, 'change:_data_version', this._resetData);
    this.listenTo(this.model, 'change:_refresh_counter', this._refit);
    this.listenTo(this.model, 'msg:custom', this._onKernelMessage);
    this._resetData();
    followTheme(this);
    this.displayed.then(() => this._attach());
  }

  /** Draws the grid in the colours and fonts of the page's theme as it is now. */
  restyle(): void {
    if (this._grid) {
      this._grid.style = this._gridStyle();
      this._grid.cellRenderers.update(this._renderers());
    }
  }

  remove(): this {
    leaveTheme(this);
    this._firstPainted();
    this._resizeObserver?.disconnect();
    this._resizeObserver = null;
    this._closeCellText();
    if (this._grid) {
      this._grid.dispose();
      this._grid = null;
    }
    return super.remove();
  }

  /** Attaches the grid once the view's element is in the page. */
  private _attach(): void {
    const grid = this._grid;
    if (!grid || grid.isAttached) {
      return;
    }
    if (!this._host.isConnected) {
      requestAnimationFrame(() => this._attach());
      return;
    }
    Widget.attach(grid, this._host);
    this._resizeObserver = new ResizeObserver(() => this._refit());
    this._resizeObserver.observe(this._host);
    this._refit();
    requestAnimationFrame(() => {
      // lumino painted the grid in this frame, before this callback
      this._firstPainted();
      if (!this._renderedSent && this._grid) {
        this._renderedSent = true;
        // the code the user ran to show this frame, for the code export
        const source = sourceOfCellAround(this.el);
        if (source !== null) {
          this.send({ type: 'tbm_initial_user_code', initial_user_code: source });
        }
        this.send({ type: 'tbm_grid_rendered' });
      }
    });
  }

  private _firstPainted(): void {
    if (this._firstPaintPending) {
      this._firstPaintPending = false;
      countFirstPaint(-1);
    }
  }

  /** Lays the grid out anew for the element's size and repaints it. */
  private _refit(): void {
    const grid = this._grid;
    if (!grid || !grid.isAttached) {
      return;
    }
    grid.processMessage(Widget.ResizeMessage.UnknownSize);
    grid.update();
  }

  private _resetData(): void {
    const columns = (this.model.get('_columns') as IColumn[]) ?? [];
    const rowCount = (this.model.get('_row_count') as number) ?? 0;
    const indexName = String(this.model.get('_index_name') ?? '');
    const version = (this.model.get('_data_version') as number) ?? 0;
    const first = this.model.get('_first_block') as IBlockMessage | undefined;
    this._closeCellText();
    const grid = this._grid;
    // The new frame, its column widths, its row header and the return to its first row are
    // all set while the grid is not seen: its next paint shows them at once.
    this._unseen(() => {
      // A short frame takes only the height its rows need.
      const height = 2 * HEADER_LINE_HEIGHT + rowCount * ROW_HEIGHT + SCROLLBAR_ALLOWANCE + 2;
      this._host.style.height = `${Math.min(MAX_GRID_HEIGHT, height)}px`;
      // A new frame starts at its first row: a reset to no rows brings the position to the
      // top at once (a scroll request alone would be undone by the size requests, which
      // keep the old position clamped to the new frame: its end).
      this._dataModel?.reset(0, columns, indexName, version);
      const kept = this._dataModel?.reset(rowCount, columns, indexName, version, first) ?? false;
      this._widths.clear();
      if (!grid) {
        return;
      }
      const fonts = this._fonts();
      columns.forEach((column, i) => {
        this._widths.set(i, fitWidth(Math.max(textWidth(column.label, fonts.label), textWidth(column.dtype, fonts.dtype))));
      });
      if (kept && first) {
        this._widen(first);
      }
      this._widths.forEach((width, i) => grid.resizeColumn('body', i, width));
      // The row header is sized once, from the frame's widest label: it never widens while
      // scrolling (which would move every column).
      const widest = String(this.model.get('_index_widest') ?? '');
      grid.resizeColumn('row-header', 0, fitWidth(Math.max(textWidth(indexName, fonts.label), textWidth(widest, fonts.body))));
      grid.scrollTo(0, 0);
    });
  }

  /**
   * Runs `change` on the grid while it is not seen, and lets the size and scroll requests it
   * posts take effect before the grid shows again: each would repaint a shown grid, while a
   * hidden one only takes note; on show it paints once. All within one task: the page never
   * shows the hidden grid.
   */
  private _unseen(change: () => void): void {
    const grid = this._grid;
    // a grid that has the keyboard focus stays shown: hiding it would take the focus away
    const seen = !!grid && grid.isAttached && !grid.isHidden && !grid.node.contains(document.activeElement);
    if (seen) {
      grid.hide();
    }
    try {
      change();
      MessageLoop.flush();
    } finally {
      if (seen) {
        grid.show();
      }
    }
  }

  private _onKernelMessage(content: { type?: string; code?: unknown }): void {
    if (content.type === 'live_code_export') {
      writeBelowCellAround(this.el, typeof content.code === 'string' ? content.code : '');
      return;
    }
    if (content.type !== 'tbm_block' || !this._dataModel) {
      return;
    }
    const block = content as IBlockMessage;
    if (this._dataModel.receive(block)) {
      this._fitToBlock(block);
    }
  }

  /** Widens the columns to the texts of a block that has come. */
  private _fitToBlock(block: IBlockMessage): void {
    const grid = this._grid;
    if (!grid) {
      return;
    }
    const wider = this._widen(block);
    if (wider.length === 0) {
      return;
    }
    // several columns widening at once repaint the grid once, not once each
    this._unseen(() => {
      for (const c of wider) {
        grid.resizeColumn('body', c, this._widths.get(c) ?? MIN_COLUMN_WIDTH);
      }
    });
  }

  /**
   * Notes the width each column of `block` needs for its texts; returns the columns that
   * have to widen. Columns only grow, so that scrolling on never makes them jump back.
   */
  private _widen(block: IBlockMessage): number[] {
    const wider: number[] = [];
    const font = this._fonts().body;
    for (let c = block.col_start; c < block.col_end; c++) {
      let widest = 0;
      for (const row of block.rows) {
        const text = row[c - block.col_start] ?? '';
        // measured only where it may be wider than the widest so far: where it has about as many
        // characters, and its characters' widths together (kerning aside, its own) are more
        if (text.length * MAX_CHAR_WIDTH > widest && charsWidth(text, font) > widest) {
          widest = Math.max(widest, textWidth(text, font));
        }
      }
      const width = fitWidth(widest);
      if (width > (this._widths.get(c) ?? 0)) {
        this._widths.set(c, width);
        wider.push(c);
      }
    }
    return wider;
  }

  /** The fonts the renderers draw with (the theme's, read when needed). */
  private _fonts(): { body: string; label: string; dtype: string } {
    const size = themeValue('--jp-ui-font-size1', '13px');
    const family = themeValue('--jp-ui-font-family', 'sans-serif');
    return { body: `${size} ${family}`, label: `bold ${size} ${family}`, dtype: `italic ${size} ${family}` };
  }

  private _onHeaderClick(line: number, column: number): void {
    const message: IEventMessage = {
      type: line === 0 ? 'tbm_column_retitle' : 'tbm_change_dtype',
      column_index: column + 1
    };
    this.send(message);
  }

  /** Shows a cell's text in a read-only field in which the user can select text. */
  private _openCellText(row: number, column: number, event: MouseEvent): void {
    const grid = this._grid;
    if (!grid || !this._dataModel) {
      return;
    }
    this._closeCellText();
    const hit = grid.hitTest(event.clientX, event.clientY);
    const host = this._host.getBoundingClientRect();
    const field = document.createElement('input');
    field.type = 'text';
    field.readOnly = true;
    field.className = 'tabloom-grid-cell-text';
    field.value = this._dataModel.data('body', row, column);
    field.style.left = `${event.clientX - hit.x - host.left}px`;
    field.style.top = `${event.clientY - hit.y - host.top}px`;
    field.style.minWidth = `${hit.width}px`;
    field.style.height = `${hit.height}px`;
    let lastSent = '';
    const report = (): void => {
      const start = field.selectionStart ?? 0;
      const end = field.selectionEnd ?? 0;
      const selected = field.value.slice(start, end);
      if (selected && selected !== lastSent) {
        lastSent = selected;
        this.send({
          type: 'tbm_cell_text_selection',
          column_index: column + 1,
          selected_text: selected
        });
      }
    };
    // A selection is reported once it is made: at the mouse's release, or when the keys
    // that extend it have rested for a moment.
    let keyTimer = 0;
    field.addEventListener('mouseup', report);
    field.addEventListener('keyup', (e: KeyboardEvent) => {
      window.clearTimeout(keyTimer);
      if (e.key === 'Escape') {
        this._closeCellText();
      } else {
        keyTimer = window.setTimeout(report, SELECTION_REST_MS);
      }
    });
    this._host.appendChild(field);
    this._cellText = field;
    // After the grid has finished with the double click, which would take the focus back;
    // a press meanwhile (the user went on) closes the field instead.
    const mark = inputMark();
    setTimeout(() => {
      if (this._cellText !== field) {
        return;
      }
      if (lateFocusWanted(field, mark)) {
        field.focus();
        field.addEventListener('blur', () => this._closeCellText());
      } else {
        this._closeCellText();
      }
    }, 0);
  }

  private _closeCellText(): void {
    const field = this._cellText;
    this._cellText = null;
    field?.remove();
  }

  private _gridStyle(): DataGrid.Style {
    const background = themeValue('--jp-layout-color0', '#ffffff');
    const stripe = themeValue('--jp-layout-color1', '#f7f7f7');
    return {
      ...DataGrid.defaultStyle,
      voidColor: background,
      backgroundColor: background,
      rowBackgroundColor: (i: number) => (i % 2 === 0 ? background : stripe),
      headerBackgroundColor: themeValue('--jp-layout-color2', '#eeeeee'),
      gridLineColor: themeValue('--jp-border-color3', '#e0e0e0'),
      headerGridLineColor: themeValue('--jp-border-color2', '#d0d0d0')
    };
  }

  private _renderers(): Record<string, CellRenderer> {
    const size = themeValue('--jp-ui-font-size1', '13px');
    const family = themeValue('--jp-ui-font-family', 'sans-serif');
    // the headers' ground is the theme's grey: the row labels take the text colour and the
    // types the theme's link colour, which read on it where the muted and brand colours do not
    const text = themeValue('--jp-ui-font-color1', '#000000');
    const link = themeValue('--jp-content-link-color', '#0d47a1');
    return {
      body: new CellTextRenderer({
        font: `${size} ${family}`,
        textColor: text,
        horizontalAlignment: ({ column }: CellRenderer.CellConfig) =>
          isNumeric(this._dataModel?.columns[column]?.dtype ?? '') ? 'right' : 'left',
        elideDirection: 'right'
      }),
      // a label or an index value longer than its column ends in an ellipsis, as the cells do
      'row-header': new CellTextRenderer({ font: `${size} ${family}`, textColor: text, elideDirection: 'right' }),
      'corner-header': new CellTextRenderer({ font: `bold ${size} ${family}`, textColor: text, elideDirection: 'right' }),
      'column-header': new CellTextRenderer({
        font: ({ row }: CellRenderer.CellConfig) =>
          row === 0 ? `bold ${size} ${family}` : `italic ${size} ${family}`,
        textColor: ({ row }: CellRenderer.CellConfig) => (row === 0 ? text : link),
        elideDirection: 'right'
      })
    };
  }

  private _host: HTMLDivElement = document.createElement('div');
  private _grid: DataGrid | null = null;
  private _dataModel: BlockDataModel | null = null;
  private _resizeObserver: ResizeObserver | null = null;
  private _cellText: HTMLInputElement | null = null;
  private _renderedSent = false;
  private _firstPaintPending = false;
  private _widths = new Map<number, number>();
}

/** A column width that shows a text of `textPixels` whole, between the limits. */
function fitWidth(textPixels: number): number {
  return Math.ceil(Math.min(MAX_COLUMN_WIDTH, Math.max(MIN_COLUMN_WIDTH, textPixels + CELL_PADDING)));
}

let measureContext: CanvasRenderingContext2D | null | undefined;
let measureFont = '';

/** The drawn width of `text` in `font` (px), as the grid's canvas draws it. */
function textWidth(text: string, font: string): number {
  if (!text) {
    return 0;
  }
  if (measureContext === undefined) {
    measureContext = document.createElement('canvas').getContext('2d');
  }
  if (!measureContext) {
    return text.length * MAX_CHAR_WIDTH;
  }
  if (font !== measureFont) {
    measureContext.font = font;
    measureFont = font;
  }
  return measureContext.measureText(text).width;
}

/** The drawn widths of single characters, by font. */
const charWidths = new Map<string, Map<string, number>>();

/**
 * The widths of the characters of `text` in `font` added up: the text's width but for kerning,
 * which makes a text narrower if anything. A quick look before measuring the text itself.
 */
function charsWidth(text: string, font: string): number {
  let widths = charWidths.get(font);
  if (!widths) {
    widths = new Map();
    charWidths.set(font, widths);
  }
  let sum = 0;
  for (const char of text) {
    let width = widths.get(char);
    if (width === undefined) {
      width = textWidth(char, font);
      widths.set(char, width);
    }
    sum += width;
  }
  return sum;
}

/** Numbers read right-aligned, like pandas prints them. */
function isNumeric(dtype: string): boolean {
  return /^(u?int|float|complex|Int|UInt|Float)\d*/.test(dtype);
}
