from tabloom.plugins._registry import create_plugin_base_class
from tabloom.plugins._extension_roots import LoaderPlugin, TransformationPlugin, ViewPlugin
from tabloom.plugins._adapters import Button, CloseButton, Multiselect, Singleselect, Text
from tabloom.helper import DF_NEW, DF_OLD
