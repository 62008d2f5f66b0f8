from tabloom.transformations.row_sieve import RowSieve
