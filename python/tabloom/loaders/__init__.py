from tabloom.loaders.sample_tables import SampleTables
from tabloom.loaders.file_loaders import CSVFileLoader, ExcelFileLoader
