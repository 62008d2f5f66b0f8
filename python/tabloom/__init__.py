from tabloom._version import __version__, __widgets_version__
from tabloom.zavirozi import show
