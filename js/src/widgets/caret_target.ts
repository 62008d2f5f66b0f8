// The focus target (kernel side: tabloom.widgets.caret_target.CaretTarget): a box that
// takes the keyboard focus when it is first shown and again on every kernel message.
import { BoxModel, BoxView } from '@jupyter-widgets/controls';

import { focusQuietly, protocolDefaults, whenFirstShown } from './common';

export class TbmCaretTargetModel extends BoxModel {
  defaults(): Record<string, unknown> {
    return { ...super.defaults(), ...protocolDefaults('CaretTarget') };
  }
}

export class TbmCaretTargetView extends BoxView {
  render(): void {
    super.render();
    this.el.classList.add('tabloom-carettarget');
    // Focusable from code, but no stop of its own on the Tab key's way: Tab from here
    // goes on to the element after it.
    this.el.tabIndex = -1;
    whenFirstShown(this, this.el, () => focusQuietly(this.el));
  }

  handle_message(): void {
    focusQuietly(this.el);
  }
}
