// Every model and view class of the module "tabloom". Each widget lives in its own
// file here (models and views exported by their front-end names, e.g.
// TbmTextModel/TbmTextView); add one `export *` line per file.
export * from './probe';
export * from './grid';
