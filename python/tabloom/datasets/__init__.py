from tabloom.datasets.sample_frames import (
    get_1mio_rows_titanic_df,
    get_sales_df,
    get_titanic_df,
    sales_csv,
    titanic_csv,
)
