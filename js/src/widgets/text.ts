// The single-line text input (kernel side: tabloom.widgets.text.TextBaseWidget). It has no
// label of its own, can take the keyboard focus once when first shown, and reports the
// Enter key with {"type": "on_press_enter"}.
import { DOMWidgetModel, DOMWidgetView } from '@jupyter-widgets/base';

import {
  IEventMessage,
  flushPendingState,
  focusWhenFirstShown,
  protocolDefaults,
  sendTypedTextFirst,
  showTextTraits
} from './common';

export class TbmTextModel extends DOMWidgetModel {
  defaults(): Record<string, unknown> {
    return {
      ...super.defaults(),
      ...protocolDefaults('Text'),
      value: '',
      placeholder: '',
      focus_after_init: false,
      _did_focus_after_init: false
    };
  }
}

export class TbmTextView extends DOMWidgetView {
  private _input: HTMLInputElement | null = null;

  render(): void {
    this.el.classList.add('tabloom-text');
    const input = document.createElement('input');
    input.type = 'text';
    input.className = 'tabloom-text-input';
    input.addEventListener('input', this._onInput);
    input.addEventListener('keydown', this._onKeyDown);
    // the newest text reaches the kernel before whatever the user does next
    sendTypedTextFirst(this, input);
    this.el.appendChild(input);
    this._input = input;
    showTextTraits(this, input);
    // Once per widget: a second view of the same input does not take the focus again.
    focusWhenFirstShown(
      this,
      input,
      () => !!this.model.get('focus_after_init') && !this.model.get('_did_focus_after_init'),
      () => {
        this.model.set('_did_focus_after_init', true);
        this.touch();
      }
    );
  }

  remove(): this {
    this._input?.removeEventListener('input', this._onInput);
    this._input?.removeEventListener('keydown', this._onKeyDown);
    return super.remove();
  }

  private _onInput = (): void => {
    if (this._input) {
      this.model.set('value', this._input.value, { updated_view: this });
      this.touch();
    }
  };

  private _onKeyDown = (event: KeyboardEvent): void => {
    if (event.key !== 'Enter' || event.isComposing) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    // The kernel reads `value` in its Enter callbacks: the newest text goes first.
    flushPendingState(this.model);
    const message: IEventMessage = { type: 'on_press_enter' };
    this.send(message);
  };
}
