from tabloom.transformations.bucketize import Bucketize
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
