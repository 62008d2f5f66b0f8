// The toolkit's test probe (kernel side: tabloom._toolkit_check.Probe): a button
// "Ping" next to the probe's value; a click sends {"type": "ping"}, on which the
// kernel counts up `count`.
import { DOMWidgetModel, DOMWidgetView } from '@jupyter-widgets/base';

import { IEventMessage, protocolDefaults } from './common';

export class TbmProbeModel extends DOMWidgetModel {
  defaults(): Record<string, unknown> {
    return {
      ...super.defaults(),
      ...protocolDefaults('Probe'),
      value: '',
      count: 0
    };
  }
}

export class TbmProbeView extends DOMWidgetView {
  private _button: HTMLButtonElement | null = null;
  private _label: HTMLSpanElement | null = null;

  render(): void {
    this.el.classList.add('tabloom-probe');
    const button = document.createElement('button');
    button.className = 'jupyter-widgets jupyter-button widget-button tabloom-probe-button';
    button.textContent = 'Ping';
    button.addEventListener('click', this._onClick);
    const label = document.createElement('span');
    label.className = 'tabloom-probe-value';
    this.el.append(button, label);
    this._button = button;
    this._label = label;
    this.listenTo(this.model, 'change:value', this._showValue);
    this._showValue();
  }

  remove(): this {
    this._button?.removeEventListener('click', this._onClick);
    return super.remove();
  }

  private _onClick = (): void => {
    const message: IEventMessage = { type: 'ping' };
    this.send(message);
  };

  private _showValue(): void {
    if (this._label) {
      this._label.textContent = String(this.model.get('value') ?? '');
    }
  }
}
