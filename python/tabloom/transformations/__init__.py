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
