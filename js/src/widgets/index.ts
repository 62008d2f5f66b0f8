// Every model and view class of the module "tabloom". Each widget lives in its own
// file here (models and views exported by their front-end names, e.g.
// TbmTextModel/TbmTextView); add one `export *` line per file.
export * from './auto_complete';
export * from './caret_frame';
export * from './caret_target';
export * from './clickable';
export * from './clipboard_trigger';
export * from './glyph_button';
export * from './kernel_nudge';
export * from './glimpse_row';
export * from './mosaicry';
export * from './probe';
export * from './grid';
export * from './selectize';
export * from './tab';
export * from './text';
