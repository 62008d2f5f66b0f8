from tabloom.viz.column_summary import ColumnSummary
