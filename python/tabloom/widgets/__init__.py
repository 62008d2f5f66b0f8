from tabloom.widgets.button import BaseButton, Button
from tabloom.widgets.caret_frame import CaretFrame
from tabloom.widgets.caret_target import CaretTarget
from tabloom.widgets.selectize import Multiselect, Singleselect
from tabloom.widgets.tab import Tab
from tabloom.widgets.text import Text, TextBaseWidget
