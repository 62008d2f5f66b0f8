from tabloom.step_addons.sparse_column_pruning import SparseColumnPruning
from tabloom.step_addons.text_recipes import (
    Capitalize,
    ExtractText,
    FindAndReplaceText,
    LengthOfString,
    RemoveLeadingAndTrailingWhitespaces,
    SplitString,
    StringTransformation,
    ToLowercase,
    ToTitle,
    ToUppercase,
)
from tabloom.step_addons.mass_retype import MassRetype
from tabloom.step_addons.running_calcs import CumulativeProduct, CumulativeSum, NumericTransformation, PercentageChange
