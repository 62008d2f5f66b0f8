import pandas as pd
import pytest

from tabloom.datascope import kind_checks as kc

S = pd.Series


@pytest.mark.parametrize(
    "series, timedelta, binary, numeric, obj",
    [
        (S([1, 2, 3], dtype="int64"), False, False, True, False),
        (S([1.5, 2.5], dtype="float32"), False, True, True, False),
        (S([1, 2], dtype="uint8"), False, True, False, False),
        (S([True, False, True]), False, True, False, False),
        (S([True, True]), False, False, False, False),
        (S([1, 2, None, None]), False, True, True, False),
        (S([None, None], dtype=float), False, False, True, False),
        (S([7, 7, 7]), False, False, True, False),
        (S(pd.to_timedelta([1, 2], unit="D")), True, True, False, False),
        (S(pd.to_datetime(["2020-01-01", "2021-01-01"])), False, True, False, False),
        (S(["a", 1, None], dtype=object), False, True, False, True),
        (S([1 + 1j, 2 + 0j]), False, True, False, False),
    ],
)
def test_predicates(series, timedelta, binary, numeric, obj):
    assert (kc.is_dtype_timedelta(series), kc.is_binary(series), kc.is_numeric(series), kc.is_object(series)) == (
        timedelta,
        binary,
        numeric,
        obj,
    )
    # further keywords are ignored; the series may be given by keyword
    assert kc.is_numeric(series=series, target="x") == numeric
    assert kc.is_binary(series, target="y") == binary


@pytest.mark.parametrize("fn", [kc.is_dtype_timedelta, kc.is_binary, kc.is_numeric, kc.is_object])
def test_argument_errors(fn):
    with pytest.raises(TypeError, match=fn.__name__):
        fn(S([1]), S([2]))
    with pytest.raises(AttributeError):
        fn(object())
