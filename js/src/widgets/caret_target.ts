// The focus target (kernel side: tabloom.widgets.caret_target.CaretTarget): a box that
// takes the keyboard focus when it is first shown and again on every kernel message, as long
// as the user has not moved on to another place meanwhile.
import { BoxModel, BoxView } from '@jupyter-widgets/controls';

import { focusLate, focusWhenFirstShown, protocolDefaults } from './common';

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
    focusWhenFirstShown(this, this.el, () => true);
  }

  /**
   * The kernel asks for the focus after a step, a closed side window or a selected tab. The
   * answer comes late: a user who has clicked or typed elsewhere meanwhile (a notebook cell,
   * the search field) keeps the focus where they put it.
   */
  handle_message(): void {
    focusLate(this.el, undefined, true);
  }
}
