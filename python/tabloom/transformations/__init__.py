from tabloom.transformations.aggregate_step import (
    AGGREGATION_OPTIONS,
    AggregationSection,
    CalculationSelector,
    GroupbyWithMultiselect,
    SimpleCalculation,
    SimpleCodeExporter,
)
from tabloom.transformations.row_sieve import RowSieve
from tabloom.transformations.type_caster import (
    ToBoolTransformer,
    ToCategoryTransformer,
    ToDatetimeTransformer,
    ToFloat16Transformer,
    ToFloat32Transformer,
    ToFloatTransformer,
    ToInteger8Transformer,
    ToInteger16Transformer,
    ToInteger32Transformer,
    ToIntegerTransformer,
    ToObjectTransformer,
    ToStringTransformer,
    ToTimedeltaTransformer,
    ToUnsignedInteger8Transformer,
    ToUnsignedInteger16Transformer,
    ToUnsignedInteger32Transformer,
    ToUnsignedIntegerTransformer,
    TypeCaster,
)
# missing values, exact values, reshaping and datetime frequency
from tabloom.transformations.gap_filler import GapFiller
from tabloom.transformations.resample_step import ResampleStep
from tabloom.transformations.spread_step import SpreadStep
from tabloom.transformations.unpivot_step import UnpivotStep
from tabloom.transformations.value_swap_step import ValueSwapStep
from tabloom.transformations.column_retitle import (
    ColumnRetitleQuickAccess,
    ColumnRetitleTransformation,
    RenameEntry,
    RenameMultipleColumnsTransformation,
    RenameSection,
)
from tabloom.transformations.user_snippet import ColumnFormula, UserSnippet, UserSnippetBase
from tabloom.transformations.code_mapper import CodeMapper
from tabloom.transformations.blank_row_removal import BlankRowRemoval
from tabloom.transformations.column_clone import ColumnClone
from tabloom.transformations.frame_clone import FrameClone
from tabloom.transformations.indicator_columns_step import IndicatorColumnsStep
from tabloom.transformations.tidy_headers import TidyHeaders
# column binning
from tabloom.transformations.bucketize import Bucketize
# further steps of the catalogue
from tabloom.transformations.column_choice import MoveColumns, SelectColumns
from tabloom.transformations.conditional_values import SetValuesTransformation
from tabloom.transformations.datetime_attributes import DatetimeAttributesTransformer
from tabloom.transformations.formula_column_step import FormulaColumnStep
from tabloom.transformations.frame_merge import Concat, JoinTransformation
from tabloom.transformations.renamed_aggregate import GroupbyWithRename
from tabloom.transformations.row_order import DropDuplicatesTransformer, SortTransformer
