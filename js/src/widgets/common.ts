// Pieces that every tabloom model and view shares.
import { MODULE_NAME, MODULE_VERSION } from '../version';

/**
 * The six front-end name attributes of a tabloom widget, for a model's
 * `defaults()`: `protocolDefaults('Probe')` names `TbmProbeModel` and
 * `TbmProbeView`; pass `prefix: ''` for the widgets without the Tbm prefix.
 */
export function protocolDefaults(
  frontName: string,
  prefix = 'Tbm'
): Record<string, string> {
  return {
    _model_name: `${prefix}${frontName}Model`,
    _view_name: `${prefix}${frontName}View`,
    _model_module: MODULE_NAME,
    _view_module: MODULE_NAME,
    _model_module_version: MODULE_VERSION,
    _view_module_version: MODULE_VERSION
  };
}

/** A message from a view to the kernel: one JSON object with a "type". */
export interface IEventMessage {
  type: string;
  [key: string]: unknown;
}
