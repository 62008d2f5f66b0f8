// The kernel nudge (kernel side: tabloom.widgets.kernel_nudge.KernelNudge), a box whose
// view sends one message when it is first shown and answers every kernel message with one
// message (the kernel runs its trigger callbacks on each, on its main thread). The content
// of these messages is not read.
import { IBackboneModelOptions } from '@jupyter-widgets/base';
import { BoxModel, BoxView } from '@jupyter-widgets/controls';

import { IEventMessage, protocolDefaults } from './common';

export class TbmKernelNudgeModel extends BoxModel {
  /** Views of this model on the page now; the model answers only while there is one. */
  shownViews = 0;

  defaults(): Record<string, unknown> {
    return { ...super.defaults(), ...protocolDefaults('KernelNudge') };
  }

  initialize(attributes: Backbone.ObjectHash, options: IBackboneModelOptions): void {
    super.initialize(attributes, options);
    // One answer per kernel message, however many views show the widget.
    this.on('msg:custom', this._answer, this);
  }

  private _answer(): void {
    if (this.shownViews > 0) {
      this.send({ type: 'answer' }, this.callbacks());
    }
  }
}

export class TbmKernelNudgeView extends BoxView {
  private _counted = false;

  render(): void {
    super.render();
    this.el.classList.add('tabloom-kernel-nudge');
    void this.displayed.then(() => {
      if (this._counted) {
        return;
      }
      this._counted = true;
      (this.model as TbmKernelNudgeModel).shownViews += 1;
      this.send({ type: 'displayed' } as IEventMessage);
    });
  }

  remove(): void {
    if (this._counted) {
      this._counted = false;
      (this.model as TbmKernelNudgeModel).shownViews -= 1;
    }
    super.remove();
  }
}
