// The focus target (kernel side: tabloom.widgets.caret_target.CaretTarget): a box that
// takes the keyboard focus when it is first shown and again on every kernel message, as long
// as the user has not moved on to another place meanwhile.
import { BoxModel, BoxView } from '@jupyter-widgets/controls';

import { focusLate, focusWhenFirstShown, inputMark, protocolDefaults, whenLaidOutAndPainted } from './common';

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

  /** The wait of the last focus request, while the view is not drawn yet. */
  private _cancelPending: (() => void) | null = null;

  /**
   * The kernel asks for the focus after a step, a closed side window or a selected tab, and
   * does not wait for the page: the request is kept here until the element is on the page,
   * laid out and painted (the tab or window it lies in may still be hidden). The answer comes
   * late: a user who has clicked or typed meanwhile, or holds the focus elsewhere (a notebook
   * cell, the search field), keeps the focus where they put it. A newer request replaces one
   * that is still waiting.
   */
  handle_message(): void {
    const mark = inputMark();
    this._cancelPending?.();
    this._cancelPending = whenLaidOutAndPainted(this.el, () => {
      this._cancelPending = null;
      focusLate(this.el, mark, true);
    });
  }

  remove(): void {
    this._cancelPending?.();
    this._cancelPending = null;
    super.remove();
  }
}
