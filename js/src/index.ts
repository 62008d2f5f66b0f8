export { MODULE_NAME, MODULE_VERSION } from './version';
export * from './widgets';
