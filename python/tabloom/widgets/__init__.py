from tabloom.widgets.auto_complete import TbmAutocompleteTextV0, TbmAutocompleteTextV1
from tabloom.widgets.button import BaseButton, Button
from tabloom.widgets.caret_frame import CaretFrame
from tabloom.widgets.caret_target import CaretTarget
from tabloom.widgets.clickable import ClickableWidget
from tabloom.widgets.clipboard_trigger import BaseClipboardTrigger, ClipboardTrigger
from tabloom.widgets.glimpse_row import GlimpseHeader, GlimpseRow
from tabloom.widgets.glyph_button import BackButton, CloseButton, GlyphButton
from tabloom.widgets.kernel_nudge import KernelNudge
from tabloom.widgets.selectize import Multiselect, Singleselect
from tabloom.widgets.tab import Tab
from tabloom.widgets.text import Text, TextBaseWidget
from tabloom.widget_groups.browser_check import BrowserCheck
from tabloom.widgets.temp_column_picker import TempColumnPicker
