// The clipboard button (kernel side: tabloom.widgets.clipboard_trigger): a click copies
// `copy_string` into the user's clipboard, then reports the click to the kernel with the
// button's own message {"event": "click"} (where ClipboardTrigger shows "Copied!" for a
// second). When the browser refuses to copy, no click is reported and the button says so.
import { ButtonModel, ButtonView } from '@jupyter-widgets/controls';

import { protocolDefaults } from './common';

/** How long the failure notice stays on the button (ms). */
const FAILURE_NOTICE_TIME = 2000;

/** The old way of copying: select the text in a hidden text area and ask for "copy". */
function copyWithTextArea(text: string): boolean {
  const previous = document.activeElement as HTMLElement | null;
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.top = '0';
  area.style.left = '-10000px';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  area.setSelectionRange(0, text.length);
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } catch {
    copied = false;
  }
  area.remove();
  previous?.focus?.({ preventScroll: true });
  return copied;
}

/** Copies `text` into the clipboard; resolves to whether that worked. */
async function copyToClipboard(text: string): Promise<boolean> {
  if (navigator.clipboard && window.isSecureContext) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch {
      // Permission refused or no focus: try the old way below.
    }
  }
  return copyWithTextArea(text);
}

export class TbmClipboardTriggerModel extends ButtonModel {
  defaults(): Record<string, unknown> {
    return {
      ...super.defaults(),
      ...protocolDefaults('ClipboardTrigger'),
      copy_string: ''
    };
  }
}

export class TbmClipboardTriggerView extends ButtonView {
  private _noticeTimer: number | null = null;

  render(): void {
    super.render();
    this.el.classList.add('tabloom-clipboard-trigger');
  }

  remove(): void {
    this._clearNotice();
    super.remove();
  }

  update(): void {
    // A caption from the kernel replaces the failure notice.
    this._clearNotice();
    super.update();
  }

  _handle_click(event: MouseEvent): void {
    event.preventDefault();
    const text = String(this.model.get('copy_string') ?? '');
    void copyToClipboard(text).then((copied) => {
      if (copied) {
        this.send({ event: 'click' });
      } else {
        this._showFailure();
      }
    });
  }

  private _showFailure(): void {
    this._clearNotice();
    this.el.textContent = 'Copy failed';
    this.el.classList.add('tabloom-clipboard-failed');
    this.el.title = 'The browser did not allow copying to the clipboard.';
    this._noticeTimer = window.setTimeout(() => {
      this._noticeTimer = null;
      this.update();
    }, FAILURE_NOTICE_TIME);
  }

  private _clearNotice(): void {
    if (this._noticeTimer !== null) {
      window.clearTimeout(this._noticeTimer);
      this._noticeTimer = null;
    }
    this.el.classList.remove('tabloom-clipboard-failed');
  }
}
