from tabloom.loaders.file_loaders import CSVFileLoader, ExcelFileLoader
