// The clickable box (kernel side: tabloom.widgets.clickable.ClickableWidget): shows its
// children like any box and reports every click inside it, on a child as well, with
// {"type": "on_click"}.
import { BoxModel, BoxView } from '@jupyter-widgets/controls';

import { IEventMessage, protocolDefaults } from './common';

export class TbmClickableModel extends BoxModel {
  defaults(): Record<string, unknown> {
    return { ...super.defaults(), ...protocolDefaults('Clickable') };
  }
}

export class TbmClickableView extends BoxView {
  render(): void {
    super.render();
    this.el.classList.add('tabloom-clickable');
    this.el.addEventListener('click', this._onClick);
  }

  remove(): void {
    this.el.removeEventListener('click', this._onClick);
    super.remove();
  }

  private _onClick = (): void => {
    this.send({ type: 'on_click' } as IEventMessage);
  };
}
