// The glyph button (kernel side: tabloom.widgets.glyph_button.GlyphButton and its
// CloseButton / BackButton): a button that draws one SVG path instead of a caption,
// `svg_size` pixels wide and high, in the coordinates of `view_box`. Clicks are the
// button's own message {"event": "click"}.
import { ButtonModel, ButtonView } from '@jupyter-widgets/controls';

import { protocolDefaults } from './common';

const SVG_NS = 'http://www.w3.org/2000/svg';

export class GlyphButtonModel extends ButtonModel {
  defaults(): Record<string, unknown> {
    return {
      ...super.defaults(),
      ...protocolDefaults('GlyphButton', ''),
      svg_size: '',
      view_box: '',
      path: ''
    };
  }
}

export class GlyphButtonView extends ButtonView {
  render(): void {
    super.render();
    this.el.classList.add('tabloom-glyph-button');
    this.listenTo(this.model, 'change:svg_size change:view_box change:path', () => this.update());
  }

  update(): void {
    super.update();
    const el = this.el;
    el.textContent = '';
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('aria-hidden', 'true');
    svg.setAttribute('focusable', 'false');
    const size = String(this.model.get('svg_size') ?? '').trim();
    if (/^\d+(\.\d+)?$/.test(size)) {
      svg.setAttribute('width', size);
      svg.setAttribute('height', size);
      svg.style.width = `${size}px`;
      svg.style.height = `${size}px`;
    }
    const viewBox = String(this.model.get('view_box') ?? '').trim();
    if (viewBox) {
      svg.setAttribute('viewBox', viewBox);
    }
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', String(this.model.get('path') ?? ''));
    svg.appendChild(path);
    el.appendChild(svg);
    // No caption to read: the tooltip or the description names the button.
    const name = String(this.model.get('tooltip') || this.model.get('description') || '');
    if (name) {
      el.setAttribute('aria-label', name);
    } else {
      el.removeAttribute('aria-label');
    }
  }
}
