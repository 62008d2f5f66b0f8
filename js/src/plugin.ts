// The JupyterLab plugin: registers the module "tabloom" with the widget manager.
import { Application, IPlugin } from '@lumino/application';
import { Widget } from '@lumino/widgets';
import { IJupyterWidgetRegistry } from '@jupyter-widgets/base';

import { MODULE_NAME, MODULE_VERSION } from './version';
import { offerFigureCode } from './figure_code';
import { setShell } from './notebook_cells';
import * as widgetExports from './widgets';

const plugin: IPlugin<Application<Widget>, void> = {
  id: 'tabloom:widgets',
  description: 'The notebook widgets of tabloom.',
  requires: [IJupyterWidgetRegistry],
  autoStart: true,
  activate: (app: Application<Widget>, registry: IJupyterWidgetRegistry): void => {
    // the grid reads the code of its cell and keeps the live code export below it
    setShell(app.shell);
    // the kernel's notice of a missing or other browser part reads this mark (see BrowserCheck)
    document.body.dataset.tabloomFrontEnd = MODULE_VERSION;
    document.body.style.setProperty('--tabloom-front-end-version', JSON.stringify(MODULE_VERSION));
    registry.registerWidget({
      name: MODULE_NAME,
      version: MODULE_VERSION,
      exports: widgetExports
    });
    // the charts' plotly code, evaluated once the page is quiet, before the first chart
    offerFigureCode();
  }
};

export default plugin;
