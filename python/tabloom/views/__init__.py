from tabloom.views.output_pane import OutputPane
from tabloom.views.code_output import CodeOutputView
from tabloom.views.csv_saver import CsvSaverView
from tabloom.views.file_intake import CSVLoader, ExcelLoader, FileChooser
from tabloom.views.variable_saver import VariableSaverView
from tabloom.views.output_choices import OutputChoicesView
from tabloom.views.pivot_table import PivotTable
from tabloom.views.request_feature import RequestFeature
from tabloom.views.text_recipe_hints import TextRecipeHints
