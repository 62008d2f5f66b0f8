from tabloom.viz.column_summary import ColumnSummary
from tabloom.viz.relate_columns import RelateColumns
