"""Every group-by keeps the rows whose key is missing as a group of their own, so that the
group totals add up to the frame's."""
import pandas as pd
import pytest

from tabloom.frame_keeper import FrameKeeper
from tabloom.step_addons.running_calcs import CumulativeSum
from tabloom.transformations import GroupbyWithRename
from tabloom.transformations.aggregate_step import GroupbyWithMultiselect

PAY = pd.DataFrame({
    "city": ["Oslo", None, "Rome", None, "Oslo", "Rome"],
    "kind": ["a", "a", None, "b", "b", None],
    "pay": [10.0, 20.0, 30.0, 40.0, 50.0, 60.0],
})
TOTAL = PAY["pay"].sum()
WITHOUT_CITY = PAY.loc[PAY["city"].isna(), "pay"].sum()


def default_groupby(keeper, keys, merge):
    step = GroupbyWithMultiselect(frame_keeper=keeper)
    step.test_select_groupby_columns(keys)
    step.test_select_aggregation_functions(["sum"])
    step.test_select_columns_to_aggregate(["pay"])
    step.test_select_merge_result(merge)
    return step, "pay_sum"


def renamed_groupby(keeper, keys, merge):
    step = GroupbyWithRename(frame_keeper=keeper)
    step.test_set(groupby=keys, column="pay", aggregation="sum", new_column="pay_sum")
    return step, "pay_sum"


def running_sum(keeper, keys, merge):
    step = CumulativeSum(frame_keeper=keeper)
    step.value_column_input.value = "pay"
    step.groupby_columns_input.value = keys
    return step, step.new_column_name_input.value


def totals(result, column, keys, per_row):
    """The total of every group: from one row per group, or from the rows (the last value of a
    running sum, the value repeated on every row of the group)."""
    if not per_row:
        return result[column]
    return result.groupby(keys, dropna=False)[column].last()


@pytest.mark.parametrize("make, merge, per_row", [
    (default_groupby, False, False),
    (default_groupby, True, True),
    (renamed_groupby, False, False),
    (running_sum, False, True),
])
@pytest.mark.parametrize("keys", [["city"], ["city", "kind"]])
def test_group_totals_add_up_to_the_frame(run_directly, replay, make, merge, per_row, keys):
    df = PAY.copy()
    keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
    step, column = make(keeper, keys, merge)
    step.execute()
    result = keeper.get_current_df()
    pd.testing.assert_frame_equal(replay(step, df), result)
    assert totals(result, column, keys, per_row).sum() == TOTAL
    # the rows without a city are one group (per kind), not gone
    rows = result[result["city"].isna()]
    assert not rows.empty
    if keys == ["city"]:
        assert rows[column].max() == WITHOUT_CITY
    if per_row:
        assert len(result) == len(df) and result.index.equals(df.index)
