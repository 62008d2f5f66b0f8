"""The data-frame display hook: the published bundle, the toggle row and the background build."""
import threading
import time

import ipywidgets as widgets
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

from tabloom import config
from tabloom.helper import TabloomError
from tabloom.setup import ipython_display
from tabloom.setup.ipython_display import ToggleRow

WIDGET_VIEW = "application/vnd.jupyter.widget-view+json"
LOADING = "tabloom is loading ..."


@pytest.fixture
def df():
    return pd.DataFrame({"name": ["a<b", "c"], "value": [1, 2]})


def display_in_cell(shell, code):
    result = shell.run_cell(code)
    assert result.success, result.error_in_exec
    return shell.display_pub.outputs


def app_of(output):
    return _instances[output["data"][WIDGET_VIEW]["model_id"]]


def row_state(row):
    """(header, static table hidden, interface outlet hidden)"""
    (header,) = row.children
    text = header.description if isinstance(header, widgets.Button) else header.value
    return (
        text,
        "tabloom-hidden" in row.static_html._dom_classes,
        "tabloom-hidden" in row.tabloom_ui_outlet._dom_classes,
    )


LOADING_HIDDEN = (LOADING, False, True)
LOADING_SHOWN = ("Show static HTML", True, False)
READY_HIDDEN = ("Show tabloom UI", False, True)
READY_SHOWN = ("Show static HTML", True, False)


def click(row):
    (button,) = row.children
    button.click()


def test_displayed_frame_publishes_one_bundle_with_static_table_and_widget(shell, env, df):
    ipython_display.extend_pandas_ipython_display()
    config.SHOW_TABLOOM_UI = False
    shell.user_ns["df"] = df

    outputs = display_in_cell(shell, "df")

    assert len(outputs) == 1
    data = outputs[0]["data"]
    assert list(data) == ["text/plain", "text/html", WIDGET_VIEW]
    assert data["text/plain"] == df.__repr__()
    assert data["text/html"] == df._repr_html_()
    app = app_of(outputs[0])
    assert data[WIDGET_VIEW] == {"model_id": app._model_id}

    row, df_outlet = app.children
    assert isinstance(row, ToggleRow) and row.df is df
    static, ui_outlet = df_outlet.children
    assert static is row.static_html and ui_outlet is row.tabloom_ui_outlet
    # the static table lives in the output widget, not in a second published message
    assert static.outputs == (
        {
            "output_type": "display_data",
            "data": {"text/plain": df.__repr__(), "text/html": df._repr_html_()},
            "metadata": {},
        },
    )
    assert env.jupyter_log.calls == [("other", "JupyterCell", "tabloom display(df) - static")]
    # published before the interface is built
    assert env.builds == [] and len(env.jobs) == 1
    env.run_jobs()
    ((built_df, symbols, origin, df_name),) = env.builds
    assert built_df is df and symbols is shell.user_ns
    assert (origin, df_name) == ("ipython_display", "df")


def test_display_call_uses_the_hook_and_first_variable_name(shell, env, df):
    ipython_display.extend_pandas_ipython_display()
    shell.user_ns["first"] = df
    shell.user_ns["second"] = df
    outputs = display_in_cell(shell, "display(second)")
    assert len(outputs) == 1 and WIDGET_VIEW in outputs[0]["data"]
    env.run_jobs()
    assert env.builds[0][3] == "first"


def test_loading_then_ready_then_toggling(shell, env, df):
    config.SHOW_TABLOOM_UI = False
    config.SHOW_NEW_VERSION_NOTIFICATION = True
    ipython_display.tabloom_display_df(df)
    row = app_of(shell.display_pub.outputs[-1]).children[0]

    assert row.loading and row_state(row) == LOADING_HIDDEN
    assert row.tabloom_ui_outlet.children[0].value == LOADING

    env.run_jobs()  # no variable holds the frame: still built, with df_name None
    assert not row.loading and row_state(row) == READY_HIDDEN
    (header,) = row.children
    assert header.button_style == "primary" and "tabloom-show-ui-button" in header._dom_classes

    click(row)
    assert row_state(row) == READY_SHOWN and row.show_tabloom_ui
    assert config.SHOW_TABLOOM_UI is True and config.SHOW_NEW_VERSION_NOTIFICATION is False
    assert "tabloom-button-secondary-outline" in row.children[0]._dom_classes
    assert "tabloom-show-ui-button" not in row.children[0]._dom_classes
    assert row.children[0].button_style == ""

    click(row)
    assert row_state(row) == READY_HIDDEN and not row.show_tabloom_ui
    assert config.SHOW_TABLOOM_UI is False and config.SHOW_NEW_VERSION_NOTIFICATION is False
    assert env.action_log.calls == [
        ("general", "JupyterCell", "click 'Show tabloom UI' button"),
        ("general", "JupyterCell", "click 'Show static HTML' button"),
    ]


def test_interface_is_notified_on_registration_and_on_show(shell, env, df):
    config.SHOW_TABLOOM_UI = False
    shell.user_ns["df"] = df
    ipython_display.tabloom_display_df(df)
    row = app_of(shell.display_pub.outputs[-1]).children[0]
    env.run_jobs()
    ui = row.tabloom_ui
    assert row.tabloom_ui_outlet.children == (ui,) and ui.show_ui_calls == 1
    click(row)
    assert ui.show_ui_calls == 2
    click(row)  # "Show static HTML" does not notify
    assert ui.show_ui_calls == 2


def test_interface_shown_from_the_start_and_static_click_while_loading(shell, env, df):
    config.SHOW_TABLOOM_UI = True
    ipython_display.tabloom_display_df(df)
    row = app_of(shell.display_pub.outputs[-1]).children[0]
    assert env.jupyter_log.calls == [("other", "JupyterCell", "tabloom display(df) - UI")]
    assert row_state(row) == LOADING_SHOWN
    assert row.tabloom_ui_outlet.children[0].value == LOADING

    click(row)  # "Show static HTML" while loading: the loading text comes back
    assert row_state(row) == LOADING_HIDDEN and config.SHOW_TABLOOM_UI is False

    env.run_jobs()
    assert row_state(row) == READY_HIDDEN


def test_switch_decides_start_state_of_later_frames_only(shell, env, df):
    config.SHOW_TABLOOM_UI = False
    ipython_display.tabloom_display_df(df)
    first = app_of(shell.display_pub.outputs[-1]).children[0]
    env.run_jobs()
    click(first)
    ipython_display.tabloom_display_df(df)
    second = app_of(shell.display_pub.outputs[-1]).children[0]
    assert row_state(second) == LOADING_SHOWN
    click(second)
    assert row_state(first) == READY_SHOWN  # rows on screen stay as they are
    ipython_display.tabloom_display_df(df)
    third = app_of(shell.display_pub.outputs[-1]).children[0]
    assert row_state(third) == LOADING_HIDDEN


def test_unbound_frame_shows_the_notice_in_the_interface_place(shell, env):
    ipython_display.extend_pandas_ipython_display()
    config.SHOW_TABLOOM_UI = True
    outputs = display_in_cell(shell, "import pandas as pd\npd.DataFrame({'a': [1]})")
    env.run_jobs()
    assert env.builds[0][3] is None
    row = app_of(outputs[-1]).children[0]
    assert row_state(row) == READY_SHOWN
    assert "tabloom-notification-error" in row.tabloom_ui._dom_classes


@pytest.mark.parametrize(
    "error, expected",
    [
        (ValueError("bad <frame>"), "ValueError: bad &lt;frame&gt;"),
        (TabloomError("The frame is <b>empty</b>."), "The frame is <b>empty</b>."),
    ],
)
def test_failed_build_replaces_loading_with_error_notice(shell, env, df, error, expected):
    def failing_build(df, symbols, origin, df_name):
        raise error

    env.zavirozi.create_dataframe_ui = failing_build
    config.SHOW_TABLOOM_UI = True
    ipython_display.tabloom_display_df(df)
    row = app_of(shell.display_pub.outputs[-1]).children[0]
    env.run_jobs()
    assert not row.loading and row_state(row) == READY_SHOWN
    notice = row.tabloom_ui
    assert "tabloom-notification-error" in notice._dom_classes and expected in notice.value


def test_missing_main_window_module_gives_error_notice(shell, env, df, monkeypatch):
    monkeypatch.setitem(__import__("sys").modules, "tabloom.zavirozi", None)
    ipython_display.tabloom_display_df(df)
    row = app_of(shell.display_pub.outputs[-1]).children[0]
    assert env.jobs == [] and not row.loading
    assert "tabloom-notification-error" in row.tabloom_ui._dom_classes


def test_build_runs_on_a_background_thread(shell, env, df, monkeypatch):
    from tabloom.helper import utils

    monkeypatch.setattr("tabloom.helper.execute_asynchronously", utils.execute_asynchronously)
    threads = []
    release = threading.Event()

    def slow_build(df, symbols, origin, df_name):
        threads.append(threading.current_thread())
        release.wait(10)
        return widgets.HTML("ui")

    env.zavirozi.create_dataframe_ui = slow_build
    ipython_display.tabloom_display_df(df)
    row = app_of(shell.display_pub.outputs[-1]).children[0]
    assert row.loading  # the hook returned while the build waits
    release.set()
    deadline = time.monotonic() + 10
    while row.loading and time.monotonic() < deadline:
        time.sleep(0.01)
    assert not row.loading and row.tabloom_ui.value == "ui"
    assert threads[0] is not threading.main_thread()


def test_discarded_widgets_are_closed(shell, env, df):
    config.SHOW_TABLOOM_UI = False
    ipython_display.tabloom_display_df(df)
    row = app_of(shell.display_pub.outputs[-1]).children[0]
    loading_ui, loading_header = row.tabloom_ui, row.children[0]
    env.run_jobs()
    assert loading_ui.comm is None and loading_header.comm is None
    button = row.children[0]
    click(row)
    assert button.comm is None and row.children[0].comm is not None
    assert row.tabloom_ui.comm is not None


def test_same_frame_twice_gives_two_rows_and_two_builds(shell, env, df):
    shell.user_ns["df"] = df
    ipython_display.extend_pandas_ipython_display()
    outputs = display_in_cell(shell, "display(df)\ndisplay(df)")
    env.run_jobs()
    rows = [app_of(o).children[0] for o in outputs]
    assert len(rows) == 2 and rows[0] is not rows[1]
    assert len(env.builds) == 2 and rows[0].tabloom_ui is not rows[1].tabloom_ui


def test_plain_pandas_output_after_reset(shell, env, df):
    ipython_display.extend_pandas_ipython_display()
    ipython_display.reset_pandas_ipython_display()
    assert "_ipython_display_" in pd.DataFrame.__dict__  # replaced, not deleted
    shell.user_ns["df"] = df
    outputs = display_in_cell(shell, "df")
    assert len(outputs) == 1
    assert outputs[0]["data"] == {"text/plain": df.__repr__(), "text/html": df._repr_html_()}
    assert list(outputs[0]["data"]) == ["text/plain", "text/html"]
    assert env.jupyter_log.calls == [("other", "JupyterCell", "pandas display(df)")]
    assert env.jobs == [] and env.builds == []


@pytest.mark.parametrize("hook", ["tabloom_display_df", "pandas_display_df"])
def test_hooks_bind_to_frames_and_ignore_extra_arguments(shell, env, df, hook):
    pd.DataFrame._ipython_display_ = getattr(ipython_display, hook)
    df._ipython_display_()
    df._ipython_display_(1, "two", include=["text/html"])
    assert len(shell.display_pub.outputs) == 2


def test_constructor_with_an_interface_still_counts_as_loading(env, df):
    static = widgets.Output()
    outlet = widgets.VBox([static])
    ui = widgets.HTML("given")
    row = ToggleRow(df, outlet, static, tabloom_ui=ui, show_tabloom_ui=True)
    assert row.loading and row.tabloom_ui is ui and row.tabloom_ui_outlet.children == (ui,)
    assert outlet.children == (static, row.tabloom_ui_outlet)
    assert row_state(row) == LOADING_SHOWN
