"""The sample data sets: their files, the reading functions and the large titanic frame."""
import os

import pandas as pd
import pytest

import tabloom as tbm
from tabloom.datasets import sample_frames as sf

TITANIC_COLUMNS = ["PassengerId", "Survived", "Pclass", "Name", "Sex", "Age", "SibSp", "Parch", "Ticket", "Fare",
                   "Cabin", "Embarked"]


def test_paths_lie_under_the_package_root_and_are_exposed_at_the_root(tmp_path, monkeypatch):
    from tabloom._path import TABLOOM_LIBRARY_ROOT_PATH as root

    assert sf.titanic_csv == root / "datasets" / "titanic.csv" and sf.sales_csv == root / "datasets" / "sales.csv"
    assert tbm.titanic_csv == sf.titanic_csv and tbm.sales_csv == sf.sales_csv
    monkeypatch.chdir(tmp_path)
    assert sf.get_sales_df().shape[0] > 0


def test_the_titanic_file_is_the_passenger_list():
    df = sf.get_titanic_df()
    assert list(df.columns) == TITANIC_COLUMNS and len(df) == 891
    assert df["PassengerId"].tolist() == list(range(1, 892))
    assert set(df["Survived"]) == {0, 1} and set(df["Pclass"]) == {1, 2, 3}


def test_the_sales_file_has_one_row_per_product_and_month_over_more_than_a_year():
    df = sf.get_sales_df()
    assert list(df.columns) == ["month", "product", "sales"]
    months = pd.to_datetime(df["month"])
    assert months.max() - months.min() >= pd.Timedelta(days=365)
    assert df["product"].nunique() >= 3
    assert not df.duplicated(["month", "product"]).any()
    assert len(df) == df["product"].nunique() * months.nunique()
    assert pd.api.types.is_numeric_dtype(df["sales"])


@pytest.mark.parametrize("function", ["get_sales_df", "get_titanic_df"])
def test_keyword_arguments_have_no_effect_and_positional_ones_are_refused(function):
    read = getattr(sf, function)
    pd.testing.assert_frame_equal(read(sep=";", nrows=2), read())
    with pytest.raises(TypeError):
        read("x")


def test_the_large_frame_repeats_the_titanic_rows_with_a_fresh_index():
    small = sf.get_titanic_df()
    large = sf.get_1mio_rows_titanic_df(nrows=5)
    assert len(large) == 1211 * len(small) == 1_079_001
    assert list(large.columns) == TITANIC_COLUMNS
    assert large.index.equals(pd.RangeIndex(len(large)))
    pd.testing.assert_frame_equal(large.iloc[891 * 7: 891 * 8].reset_index(drop=True), small)


def test_the_data_scripts_write_the_shipped_files(tmp_path):
    """The sales script is seeded: running it again gives the same file."""
    script = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "make_sales_csv.py")
    if not os.path.exists(script):
        pytest.skip("the scripts are not part of this checkout")
    shipped = sf.sales_csv.read_bytes()
    source = open(script).read()
    target = tmp_path / "sales.csv"
    namespace = {"__name__": "sales_script", "__file__": script}
    exec(compile(source, script, "exec"), namespace)
    namespace["target"] = target
    namespace["main"]()
    assert target.read_bytes() == shipped
