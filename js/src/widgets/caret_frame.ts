// The focus frame (kernel side: tabloom.widgets.caret_frame.CaretFrame): stacks its children
// like a VBox. Keys pressed inside it stay inside it, so the notebook's own shortcuts never
// fire while the user types in the interface; Tab still moves the focus on, out of it too.
import { BoxModel, BoxView } from '@jupyter-widgets/controls';

import { protocolDefaults } from './common';

export class TbmCaretFrameModel extends BoxModel {
  defaults(): Record<string, unknown> {
    return { ...super.defaults(), ...protocolDefaults('CaretFrame') };
  }
}

const FRAME_KEY_EVENTS = ['keydown', 'keyup', 'keypress'] as const;

export class TbmCaretFrameView extends BoxView {
  render(): void {
    super.render();
    this.el.classList.add('widget-vbox', 'tabloom-caretframe');
    for (const name of FRAME_KEY_EVENTS) {
      this.el.addEventListener(name, this._keepKey);
    }
  }

  remove(): void {
    for (const name of FRAME_KEY_EVENTS) {
      this.el.removeEventListener(name, this._keepKey);
    }
    super.remove();
  }

  /** The key has done its work inside the frame; the notebook above must not act on it. */
  private _keepKey = (event: Event): void => {
    event.stopPropagation();
  };
}
