// The name and version under which the widgets are registered. Both come from
// package.json, the one source of the widgets version (the kernel side reads the
// same field when it is built).
declare function require(name: string): unknown;

const pkg = require('../package.json') as { name: string; version: string };

export const MODULE_NAME: string = pkg.name;
export const MODULE_VERSION: string = pkg.version;
