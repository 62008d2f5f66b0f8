from tabloom._version import __version__, __widgets_version__
from tabloom.setup.import_ import _enable_rich_pandas_df, disable, enable
from tabloom.zavirozi import show
from tabloom.datasets.sample_frames import sales_csv, titanic_csv
from tabloom.datascope._entries import __getattr__
