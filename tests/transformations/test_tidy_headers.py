"""Cleaning column names."""
import pandas as pd
import pytest

from tabloom.helper import DF_OLD
from tabloom.transformations.tidy_headers import TidyHeaders

CHAIN = [
    "                        .str.strip()",
    "                        .str.replace('((?<=[a-z0-9])[A-Z]|(?!^)[A-Z](?=[a-z]))', r'_\\1', regex=True)",
    "                        .str.lower()",
    "                        .str.replace('[ _-]+', '_', regex=True)",
    "                        .str.replace('[}{)(><.!?\\\\\\\\:;,-]', '', regex=True))",
]

EXAMPLES = [
    ("ageInYears", "age_in_years"),
    ("XMLFile", "xml_file"),
    (" First Name ", "first_name"),
    ("Is Adult?", "is_adult"),
    ("Price ($)", "price_$"),
    ("Total -- Sum", "total_sum"),
    ("Sales.2019", "sales2019"),
    ("a1B", "a1_b"),
    ("__id__", "_id_"),
    ("back\\slash", "backslash"),
    ("clean", "clean"),
    ("(){}", ""),
]


def keeper_of(df):
    from tabloom.frame_keeper import FrameKeeper

    return FrameKeeper(df, symbols={"df": df}, df_name="df")


def test_code_and_texts(run_directly):
    step = TidyHeaders(frame_keeper=keeper_of(pd.DataFrame({"A b": [1]})))
    assert TidyHeaders.__doc__ == "Cleans the column names (make them lower case / snake_case, remove punctuation, etc.)"
    assert step.get_code().split("\n") == [
        f"cleaned_column_names = ({DF_OLD}.columns",
        *CHAIN,
        f"{DF_OLD}.columns = cleaned_column_names",
    ]
    assert step.get_description() == "<b>Clean column names</b>"
    with pytest.raises(TypeError):
        TidyHeaders(step.frame_keeper)


def test_the_examples_are_cleaned(run_directly, replay):
    df = pd.DataFrame([range(len(EXAMPLES))], columns=[before for before, _ in EXAMPLES])
    keeper = keeper_of(df)
    step = TidyHeaders(frame_keeper=keeper)
    expected = [after for _, after in EXAMPLES]
    assert list(replay(step, df).columns) == expected
    step.execute()
    assert list(keeper.get_current_df().columns) == expected
    assert keeper.get_records()[0]["new_df_name"] == "df"


@pytest.mark.parametrize(
    "columns, expected",
    [([1, 2], [1, 2]), (["First Name", 3, ("A", "B")], ["first_name", 3, ("A", "B")])],
)
def test_only_text_labels_are_cleaned(run_directly, replay, columns, expected):
    df = pd.DataFrame([range(len(columns))], columns=pd.Index(columns, dtype=object))
    keeper = keeper_of(df)
    step = TidyHeaders(frame_keeper=keeper)
    assert list(replay(step, df).columns) == expected
    step.execute()
    assert list(keeper.get_current_df().columns) == expected


def test_the_notice_links_only_a_configured_address(run_directly):
    import tabloom.config as config
    from tabloom.helper import SideWindow

    step = TidyHeaders(frame_keeper=keeper_of(pd.DataFrame({"a": [1]})))
    outlet = SideWindow()

    def notice():
        step.render_in(outlet)
        (frame,) = outlet.content_outlet.children
        explanation, space, note = frame.children[0].children[:3]
        assert "<code>snake_case</code>, and remove any punctuation." in explanation.value
        return note.value

    assert "<b>Like this feature?</b>" in notice() and "mailto:" not in notice()
    before = config.get_option("deployment.contact_email")
    config.set_option("deployment.contact_email", "ideas@example.org")
    try:
        assert 'href="mailto:ideas@example.org"' in notice()
    finally:
        config.set_option("deployment.contact_email", before)
