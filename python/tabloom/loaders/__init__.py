from tabloom.loaders.sample_tables import SampleTables
