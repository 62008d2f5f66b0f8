// The rows of the glimpse table (kernel side: tabloom.widgets.glimpse_row). A row shows a
// column's name, data type, distinct and missing values, each count with its share; while
// `loading` is true its figures are estimates on a sample and read "≈ ...". A click (or Enter
// on the focused row) sends {"type": "on_click"}. Texts are written as text, never as HTML.
import { DOMWidgetModel, DOMWidgetView } from '@jupyter-widgets/base';

import { IEventMessage, protocolDefaults } from './common';

const CAPTIONS = ['Column', 'Data type', 'Distinct values', 'Missing values'];

export class TbmGlimpseHeaderModel extends DOMWidgetModel {
  defaults(): Record<string, unknown> {
    return { ...super.defaults(), ...protocolDefaults('GlimpseHeader') };
  }
}

export class TbmGlimpseHeaderView extends DOMWidgetView {
  render(): void {
    this.el.classList.add('tabloom-glimpse-header', 'tabloom-glimpse-line');
    for (const caption of CAPTIONS) {
      const cell = document.createElement('div');
      cell.className = 'tabloom-glimpse-cell';
      cell.textContent = caption;
      this.el.appendChild(cell);
    }
  }
}

export class TbmGlimpseRowModel extends DOMWidgetModel {
  defaults(): Record<string, unknown> {
    return {
      ...super.defaults(),
      ...protocolDefaults('GlimpseRow'),
      name: '',
      dtype: '',
      unique_count: 0,
      unique_percent: 0,
      missings_count: 0,
      missings_percent: 0,
      sample_size: 0,
      loading: false
    };
  }
}

/** A count in groups of thousands. */
function count(value: number): string {
  return Math.round(value).toLocaleString('en-US');
}

/** A share in percent: one decimal, and never 0% or 100% for a share that is not. */
function share(percent: number): string {
  if (percent > 0 && percent < 0.1) {
    return '<0.1%';
  }
  if (percent < 100 && percent > 99.9) {
    return '>99.9%';
  }
  const rounded = Math.round(percent * 10) / 10;
  return `${Number.isInteger(rounded) ? rounded.toFixed(0) : rounded.toFixed(1)}%`;
}

export class TbmGlimpseRowView extends DOMWidgetView {
  render(): void {
    this.el.classList.add('tabloom-glimpse-row', 'tabloom-glimpse-line');
    this.el.tabIndex = 0;
    this.el.setAttribute('role', 'button');
    this._name.className = 'tabloom-glimpse-cell tabloom-glimpse-name';
    this._dtype.className = 'tabloom-glimpse-cell tabloom-glimpse-dtype';
    this._unique.className = 'tabloom-glimpse-cell tabloom-glimpse-figure tabloom-glimpse-unique';
    this._missings.className = 'tabloom-glimpse-cell tabloom-glimpse-figure tabloom-glimpse-missings';
    this.el.append(this._name, this._dtype, this._unique, this._missings);
    this.el.addEventListener('click', this._onClick);
    this.el.addEventListener('keydown', this._onKey);
    this.listenTo(this.model, 'change', this._update);
    this._update();
  }

  remove(): void {
    this.el.removeEventListener('click', this._onClick);
    this.el.removeEventListener('keydown', this._onKey);
    super.remove();
  }

  private _update(): void {
    const name = String(this.model.get('name') ?? '');
    this._name.textContent = name;
    this._name.title = name;
    const dtype = String(this.model.get('dtype') ?? '');
    this._dtype.textContent = dtype;
    // a long data type is cut with an ellipsis, whole on hover
    this._dtype.title = dtype;
    const loading = Boolean(this.model.get('loading'));
    this.el.classList.toggle('tabloom-glimpse-estimate', loading);
    const note = loading
      ? `Estimated on a sample of ${count(Number(this.model.get('sample_size') ?? 0))} rows`
      : '';
    this._figure(this._unique, 'unique', loading, note);
    this._figure(this._missings, 'missings', loading, note);
  }

  private _figure(cell: HTMLElement, key: 'unique' | 'missings', loading: boolean, note: string): void {
    const n = Number(this.model.get(`${key}_count`) ?? 0);
    const p = Number(this.model.get(`${key}_percent`) ?? 0);
    cell.replaceChildren();
    const value = document.createElement('span');
    value.className = 'tabloom-glimpse-count';
    value.textContent = `${loading ? '≈ ' : ''}${count(n)}`;
    const part = document.createElement('span');
    part.className = 'tabloom-glimpse-share';
    part.textContent = share(p);
    const bar = document.createElement('span');
    bar.className = 'tabloom-glimpse-bar';
    const fill = document.createElement('span');
    fill.className = 'tabloom-glimpse-bar-fill';
    fill.style.width = `${Math.max(0, Math.min(100, p))}%`;
    bar.appendChild(fill);
    cell.append(value, part, bar);
    cell.title = note;
  }

  private _onClick = (): void => {
    this.send({ type: 'on_click' } as IEventMessage);
  };

  private _onKey = (event: KeyboardEvent): void => {
    if (event.key === 'Enter' && event.target === this.el) {
      event.preventDefault();
      this._onClick();
    }
  };

  private _name = document.createElement('div');
  private _dtype = document.createElement('div');
  private _unique = document.createElement('div');
  private _missings = document.createElement('div');
}
