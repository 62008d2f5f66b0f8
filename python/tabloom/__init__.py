from tabloom._version import __version__, __widgets_version__
