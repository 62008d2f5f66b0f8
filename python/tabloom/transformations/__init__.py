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
# column binning
from tabloom.transformations.bucketize import Bucketize
