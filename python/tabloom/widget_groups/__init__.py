from tabloom.widget_groups.browser_check import BrowserCheck, InterfaceBox
from tabloom.widget_groups.keyed_entries import IndentationDictItem, KeyedEntries, SideBySideDictItem
from tabloom.widget_groups.list_input import ListInput
