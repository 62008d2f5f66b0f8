from tabloom.viz.relate_columns import RelateColumns
