// One tab header (kernel side: tabloom.widgets.tab.Tab): the title as plain text and, when
// `closable`, a close control. A click on the tab sends {"type": "on_click"}, the close
// control {"type": "on_close"}. The tab section marks the selected tab with the class
// "tabloom-tab-active".
import { DOMWidgetModel, DOMWidgetView } from '@jupyter-widgets/base';

import { IEventMessage, protocolDefaults, retireBrowserCheck } from './common';
import { watchKernelConnection } from './kernel_lost';

export class TbmTabModel extends DOMWidgetModel {
  defaults(): Record<string, unknown> {
    return { ...super.defaults(), ...protocolDefaults('Tab'), title: '', closable: false };
  }
}

export class TbmTabView extends DOMWidgetView {
  private _title: HTMLSpanElement | null = null;
  private _close: HTMLButtonElement | null = null;

  render(): void {
    this.el.classList.add('tabloom-tab');
    this.el.setAttribute('role', 'tab');
    this.el.tabIndex = 0;
    const title = document.createElement('span');
    title.className = 'tabloom-tab-title';
    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'tabloom-tab-close';
    close.setAttribute('aria-label', 'Close tab');
    close.title = 'Close';
    close.textContent = '\u00d7';
    this.el.append(title, close);
    this._title = title;
    this._close = close;
    this.el.addEventListener('click', this._onClick);
    this.el.addEventListener('keydown', this._onKeyDown);
    close.addEventListener('click', this._onClose);
    this.listenTo(this.model, 'change:title change:closable', this.update);
    this.update();
    // every interface has a tab: the first one drawn retires the interface's notice
    void this.displayed.then(() => retireBrowserCheck(this.el));
    // and says so over the whole interface once its kernel has gone
    watchKernelConnection(this);
  }

  update(): void {
    if (this._title) {
      this._title.textContent = String(this.model.get('title') ?? '');
    }
    const closable = !!this.model.get('closable');
    this._close?.classList.toggle('tabloom-hidden', !closable);
    this.el.classList.toggle('tabloom-tab-closable', closable);
  }

  remove(): this {
    this.el.removeEventListener('click', this._onClick);
    this.el.removeEventListener('keydown', this._onKeyDown);
    this._close?.removeEventListener('click', this._onClose);
    return super.remove();
  }

  private _onClick = (): void => {
    this.send({ type: 'on_click' } as IEventMessage);
  };

  private _onClose = (event: MouseEvent): void => {
    // Closing is not a click on the tab as well.
    event.stopPropagation();
    this.send({ type: 'on_close' } as IEventMessage);
  };

  private _onKeyDown = (event: KeyboardEvent): void => {
    if (event.target !== this.el) {
      return;
    }
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      this._onClick();
    }
  };
}
