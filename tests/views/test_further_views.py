"""The pivot table view and the feature request view: the table and its code, escaping, and
a request that is reported as sent only when it was."""
import urllib.parse

import pandas as pd
import pytest

from tabloom import analytics
from tabloom.config import get_option, set_option
from tabloom.frame_keeper import FrameKeeper
from tabloom.views import PivotTable, RequestFeature


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, 3, 4], "b": ["x", "x", "y", "<i>y</i>"], 5: ["p", "q", "p", "q"]})


@pytest.fixture
def keeper(df):
    return FrameKeeper(df, symbols={"df": df}, df_name="df")


def test_pivot_table_shows_the_table_and_its_code(html_of, keeper, df):
    view = PivotTable(frame_keeper=keeper)
    view.test_set(index=["b"], columns=[5], values=["a"], aggfunc="sum")
    code = "df.groupby(['b', 5], dropna=False)[['a']].agg('sum').unstack([5])"
    assert view.get_code() == code
    assert view.clipboard_trigger.copy_string == code
    assert view.code_output.value == (
        "<code>df.groupby([&#x27;b&#x27;, 5], dropna=False)[[&#x27;a&#x27;]].agg(&#x27;sum&#x27;).unstack([5])</code>")
    table = eval(code, {"df": df})
    pd.testing.assert_frame_equal(table, pd.pivot_table(df, index=["b"], columns=[5], values=["a"], aggfunc="sum"))
    assert table.loc["x", ("a", "p")] == 1 and table.loc["y", ("a", "p")] == 3
    shown = html_of(view.table_output)
    assert "<table" in shown and "&lt;i&gt;y&lt;/i&gt;" in shown and "<i>y</i>" not in shown


@pytest.mark.parametrize("inputs, code", [
    (dict(index=["b"]), "df.groupby(['b'], dropna=False).agg('sum')"),
    (dict(columns=["b"], values=["a"], aggfunc="mean"), "df.groupby(['b'], dropna=False)[['a']].agg('mean').T"),
])
def test_pivot_table_leaves_out_what_is_not_chosen(keeper, inputs, code):
    view = PivotTable(frame_keeper=keeper)
    view.test_set(**inputs)
    assert view.get_code() == code


@pytest.mark.parametrize("inputs", [
    dict(index=["city"]), dict(index=["city", "kind"]), dict(columns=["city"]), dict(index=["kind"], columns=["city"]),
])
def test_pivot_table_keeps_missing_keys_so_the_totals_add_up(html_of, inputs):
    df = pd.DataFrame({"city": ["Oslo", None, "Rome", None, "Oslo"], "kind": ["a", "b", None, "a", "b"],
                       "pay": [10, 20, 30, 40, 50]})
    view = PivotTable(frame_keeper=FrameKeeper(df, symbols={"df": df}, df_name="df"))
    view.test_set(values=["pay"], aggfunc="sum", **inputs)
    table = eval(view.get_code(), {"df": df})
    assert table.sum().sum() == df["pay"].sum() == 150
    # no combination of keys that the frame does not hold is filled in
    keys = list(inputs.get("index", [])) + list(inputs.get("columns", []))
    assert table.notna().sum().sum() == len(df[keys].drop_duplicates())
    assert "<table" in html_of(view.table_output)


def test_pivot_table_explains_what_is_missing_or_failing(html_of, keeper):
    view = PivotTable(frame_keeper=keeper)
    view.test_set(aggfunc="mean")
    assert "Please choose the rows" in html_of(view.table_output)
    view.test_set(index=[5], values=["b"])  # the mean of texts
    assert "cannot be computed" in html_of(view.table_output)


@pytest.fixture
def contact():
    before = get_option("deployment.contact_email")
    yield lambda value: set_option("deployment.contact_email", value)
    set_option("deployment.contact_email", before)


@pytest.fixture
def analytics_state(monkeypatch):
    sent = []

    def set_up(ok):
        monkeypatch.setattr(analytics, "is_set_up", lambda: True)

        def deliver(event, properties=None):
            sent.append((event, dict(properties)))
            return ok

        monkeypatch.setattr(analytics, "deliver", deliver)

    set_up.sent = sent
    return set_up


def request(keeper, text):
    view = RequestFeature(frame_keeper=keeper)
    view.request_input.value = text
    return view


def test_request_is_sent_as_usage_event_when_analytics_is_set_up(html_of, keeper, analytics_state, contact):
    contact("")
    analytics_state(True)
    view = request(keeper, "  a <b>sankey</b> chart ")
    assert view.send() == "sent"
    assert analytics_state.sent == [("action", {"category": "general", "view": "RequestFeature",
                                                "action": "missing feature", "feature": "a <b>sankey</b> chart"})]
    assert "was sent" in html_of(view.answer_outlet)


def test_a_failed_delivery_is_not_reported_as_sent(html_of, keeper, analytics_state, contact):
    analytics_state(False)
    contact("")
    view = request(keeper, "more plots")
    assert view.send() == "unavailable"
    assert "was sent" not in html_of(view.answer_outlet)
    assert "Feature requests cannot be sent from this installation." in html_of(view.answer_outlet)


def test_without_analytics_a_mailto_link_carries_the_request(html_of, keeper, contact):
    contact('team+"x"@example.org')
    text = 'a "join" & <more>?'
    view = request(keeper, text)
    assert view.send() == "mail"
    shown = html_of(view.answer_outlet)
    body = urllib.parse.quote(text, safe="")
    assert "body=" + body in shown and "<more>" not in shown and "&quot;x&quot;@example.org" in shown


def test_nothing_set_up_says_so_and_empty_text_asks_for_it(html_of, keeper, contact):
    contact("")
    assert request(keeper, "   ").send() == "empty"
    view = request(keeper, "x")
    assert view.send() == "unavailable"
    assert "Feature requests cannot be sent from this installation." in html_of(view.answer_outlet)


def test_without_settings_the_real_client_sends_nothing(keeper, contact, monkeypatch):
    contact("")
    calls = []
    monkeypatch.setattr("requests.post", lambda *a, **k: calls.append(a))
    assert request(keeper, "x").send() == "unavailable" and calls == []
