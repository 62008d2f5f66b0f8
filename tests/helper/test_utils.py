"""Code functions, usage log and background execution of tabloom.helper."""
import datetime
import html
import os
import re
import subprocess
import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest

import tabloom.analytics
from tabloom import helper
from tabloom.helper import (
    DF_NEW,
    DF_OLD,
    TabloomError,
    exec_code,
    get_dataframe_variable_names,
    list_to_string,
    replace_code_placeholder,
    safe_cast,
    string_to_code,
)

AWKWARD_LABELS = [
    "plain",
    "it's",
    'say "hi"',
    "both ' and \"",
    "back\\slash",
    "trailing backslash\\",
    "line\nbreak",
    "tab\tand\rreturn",
    "Größe",
    "日本語",
    "",
    "  spaced  ",
    "DF_OLD",
    "%s %d",
    "{braces}",
    0,
    -5,
    12345678901234567890,
    1.5,
    -0.0,
    True,
    False,
    None,
    (1, "a"),
    ("single",),
    (),
    ["x", 1],
    pd.Timestamp("2021-03-04 05:06:07"),
    pd.Timestamp("2021-03-04", tz="Europe/Berlin"),
    pd.Timedelta("1 days 02:00:00"),
    pd.Period("2021-03", freq="M"),
    pd.Interval(0, 1, closed="left"),
]


@pytest.mark.parametrize("label", AWKWARD_LABELS, ids=repr)
def test_string_to_code_round_trips(label):
    code = string_to_code(label)
    value = eval(code, {"pd": pd, "np": np})
    assert value == label
    assert type(value) is type(label)


@pytest.mark.parametrize(
    "value, code",
    [
        (float("nan"), "np.nan"),
        (float("inf"), "np.inf"),
        (float("-inf"), "-np.inf"),
        (np.int64(3), "3"),
        (np.float64(2.5), "2.5"),
        (np.bool_(True), "True"),
        (np.str_("a"), "'a'"),
        (pd.NaT, "pd.NaT"),
        (pd.NA, "pd.NA"),
        (np.datetime64("2020-01-02"), "pd.Timestamp('2020-01-02 00:00:00')"),
        (datetime.datetime(2020, 1, 2, 3), "pd.Timestamp('2020-01-02 03:00:00')"),
        (datetime.date(2020, 1, 2), "pd.Timestamp('2020-01-02 00:00:00')"),
    ],
    ids=repr,
)
def test_string_to_code_of_numpy_and_missing_values(value, code):
    assert string_to_code(value) == code


def test_string_to_code_selects_column_in_generated_code():
    label = "a'b\\c\n"
    df = pd.DataFrame({label: [1, 2], 5: [3, 4]})
    code = f"{DF_NEW} = {DF_OLD}[[{string_to_code(label)}, {string_to_code(5)}]]"
    result = exec_code(replace_code_placeholder(code, "df", "out"), {"df": df}, "out")
    assert list(result.columns) == [label, 5]


def test_placeholders_cannot_occur_in_literals():
    for label in ["DF_OLD", DF_OLD, DF_NEW, "x" + DF_NEW]:
        assert DF_OLD not in string_to_code(label)
        assert DF_NEW not in string_to_code(label)
    code = f"{DF_NEW} = {DF_OLD}[{string_to_code(DF_OLD)}]"
    assert replace_code_placeholder(code, old_df_name="df", new_df_name="df2") == (
        f"df2 = df[{string_to_code(DF_OLD)}]"
    )


def test_replace_code_placeholder_leaves_unnamed_placeholder():
    code = f"{DF_NEW} = {DF_OLD}.copy()\n{DF_OLD}"
    assert replace_code_placeholder(code, old_df_name="df") == f"{DF_NEW} = df.copy()\ndf"
    assert replace_code_placeholder(code, new_df_name="out") == f"out = {DF_OLD}.copy()\n{DF_OLD}"
    assert replace_code_placeholder(code, "a", "b") == "b = a.copy()\na"


@pytest.mark.parametrize(
    "values, quoted, text",
    [
        (["a", "b"], True, "'a', 'b'"),
        (["a", "b"], False, "a, b"),
        ([1, "it's"], True, "1, \"it's\""),
        ([], True, ""),
    ],
)
def test_list_to_string(values, quoted, text):
    assert list_to_string(values, quoted=quoted) == text


def test_exec_code_runs_on_copy_unless_manipulating():
    symbols = {"df": pd.DataFrame({"a": [1, 2]})}
    out = exec_code("df2 = df[df['a'] > 1]", symbols=symbols, result_name="df2")
    assert out["a"].tolist() == [2]
    assert set(symbols) == {"df"}

    out = exec_code("df3 = pd.DataFrame({'b': np.arange(2)})", symbols, "df3", manipulate_symbols=True)
    assert symbols["df3"] is out


def test_exec_code_errors_propagate():
    with pytest.raises(SyntaxError):
        exec_code("x = ", {}, "x")
    with pytest.raises(KeyError):
        exec_code("x = {}['missing']", {}, "x")
    with pytest.raises(TabloomError, match="did not create the variable y"):
        exec_code("x = 1", {}, "y")
    assert exec_code("x = 1", {}) is None


def test_exec_code_shows_code_when_debugging(monkeypatch):
    shown = []
    monkeypatch.setattr("tabloom.helper.utils.DEBUG_CODE", True)
    monkeypatch.setattr("IPython.display.display", shown.append)
    exec_code("x = 1", {}, "x")
    assert len(shown) == 1 and "x = 1" in shown[0].data


def test_get_dataframe_variable_names_uses_identity():
    df = pd.DataFrame({"a": [1]})
    equal = df.copy()
    symbols = {"df": df, "same": df, "equal": equal, "_": df, "_3": df, "n": 1}
    assert get_dataframe_variable_names(df, symbols) == ["df", "same"]
    assert get_dataframe_variable_names(pd.DataFrame(), symbols) == []


@pytest.mark.parametrize(
    "value, to_type, default, result",
    [("12", int, 0, 12), ("", int, 0, 0), ("x", float, None, None), ("1.5", float, 0, 1.5), (None, int, -1, -1)],
)
def test_safe_cast(value, to_type, default, result):
    assert safe_cast(value, to_type, default) == result


def test_execute_asynchronously_runs_off_main_thread():
    done = threading.Event()
    seen = []

    def job(a, b):
        seen.append((a, b, threading.current_thread() is threading.main_thread()))
        done.set()

    assert helper.execute_asynchronously(job, 1, 2) is None
    assert done.wait(5)
    assert seen == [(1, 2, False)]


def test_failing_background_job_is_logged_not_raised(caplog):
    done = threading.Event()

    def job():
        done.set()
        raise ValueError("boom")

    helper.execute_asynchronously(job)
    assert done.wait(5)
    import tabloom.helper.utils as utils

    for t in list(utils._running_jobs):
        t.join(5)
    assert "tabloom background job failed" in caplog.text


WARM_UP_MODULES = ("plotly.graph_objs._figurewidget", "nbformat", "jsonschema")


def test_a_terminal_shell_with_the_start_up_file_starts_no_warm_up(tmp_path):
    # the start-up file that tbm.enable() writes imports tabloom in every IPython, also a terminal one
    env = {**os.environ, "IPYTHONDIR": str(tmp_path)}
    enable = subprocess.run([sys.executable, "-m", "IPython", "-c", "import tabloom; tabloom.enable()"],
                            capture_output=True, text=True, timeout=120, env=env)
    assert enable.returncode == 0, enable.stderr
    assert (tmp_path / "profile_default" / "startup" / "tabloom_autoimport.py").exists()
    probe = ("import sys, tabloom.helper.utils as u; "
             f"print(u._plotting_warm_started, [m for m in {WARM_UP_MODULES!r} if m in sys.modules])")
    run = subprocess.run([sys.executable, "-m", "IPython", "--no-banner", "-c", probe],
                         capture_output=True, text=True, timeout=120, env=env)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip().splitlines()[-1] == "False []"


def test_the_interpreter_exit_does_not_wait_for_the_warm_up(tmp_path):
    # a kernel's shell whose warm-up waits for a running cell: the exit neither waits for the
    # warm-up nor crashes on it
    marker = tmp_path / "exited"
    script = (
        "import atexit, IPython\n"
        f"atexit.register(lambda: open({str(marker)!r}, 'w').close())\n"
        "from IPython.core.interactiveshell import InteractiveShell\n"
        "shell = InteractiveShell.instance()\n"
        "shell.kernel = object()\n"
        "import tabloom, tabloom.helper.utils as u, tabloom._environment as e\n"
        "e.DEACTIVATE_ASYNC_CALLS = False\n"
        "u._cell_started()\n"  # the user's next cell runs as the warm-up begins
        "shell.events.trigger('post_run_cell', None)\n"
        "(job,) = u._warm_up_jobs\n"
        "assert u._plotting_warm_started and job.is_alive() and job not in u._running_jobs\n"
        "assert u._warm_up_step is None\n"
        "print('warming')\n"
    )
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "warming" and marker.exists()


def test_the_interpreter_exit_waits_for_a_running_job(tmp_path):
    # a daemon thread stopped by the shutdown inside a C++ job crashed the process on its way out
    marker = tmp_path / "finished"
    script = ("import time\nfrom tabloom import helper\n"
              f"helper.execute_asynchronously(lambda: (time.sleep(0.5), open({str(marker)!r}, 'w').close()))\n")
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert marker.exists()


class FakeShell:
    """A kernel's shell (one with a front end) with IPython's own event callbacks."""

    def __init__(self):
        from IPython.core.events import EventManager, available_events

        self.events = EventManager(self, available_events)
        self.kernel = object()


@pytest.fixture
def warm_up(monkeypatch):
    import IPython

    import tabloom._environment as environment
    import tabloom.helper.utils as utils

    shell = FakeShell()
    monkeypatch.setattr(IPython, "get_ipython", lambda: shell)
    monkeypatch.setattr(utils, "_plotting_warm_started", False)
    monkeypatch.setattr(utils, "_WARM_UP_REST", 0.0)
    monkeypatch.setattr(utils, "_WARM_UP_NBFORMAT_REST", 0.0)
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", False)
    yield shell, utils, environment
    utils._no_cell_running.set()
    utils._a_cell_ended.set()  # a warm-up left waiting for a further cell goes to its end


def test_the_plotting_imports_warm_once_the_importing_cell_has_ended(warm_up):
    shell, utils, environment = warm_up
    earlier = set(utils._warm_up_jobs)  # of earlier tests, going to their end
    utils.warm_plotting_imports_when_idle()
    utils.warm_plotting_imports_when_idle()  # a second import of the package waits with the first
    assert shell.events.callbacks["post_run_cell"] == [utils._warm_after_cell]
    assert not utils._plotting_warm_started  # nothing runs while the cell does
    shell.events.trigger("post_run_cell", None)
    assert utils._plotting_warm_started
    # the warm-up follows the cells from now on, to give way to them
    assert shell.events.callbacks["post_run_cell"] == [utils._cell_ended]
    assert shell.events.callbacks["pre_run_cell"] == [utils._cell_started]
    import sys
    import time

    (job,) = set(utils._warm_up_jobs) - earlier  # the warm-up job (IPython's own threads never end)
    # what the first views need warms at once: the charts, then the static images' modules
    deadline = time.monotonic() + 60
    while not {"plotly.graph_objs._figurewidget", "matplotlib.figure"} <= set(sys.modules):
        assert time.monotonic() < deadline and job.is_alive()
        time.sleep(0.05)
    # nbformat, only for figures shown through plotly's renderers, waits for a further cell,
    # so that it does not slow down the user's first view
    assert job.is_alive() and not utils._a_cell_ended.is_set()
    shell.events.trigger("pre_run_cell", None)
    shell.events.trigger("post_run_cell", None)
    job.join(60)
    assert not job.is_alive() and job not in utils._warm_up_jobs
    shell.events.trigger("post_run_cell", None)  # later cells start nothing
    assert set(utils._warm_up_jobs) <= earlier


def test_the_warm_up_waits_while_a_cell_runs(warm_up):
    shell, utils, environment = warm_up
    utils.warm_plotting_imports_when_idle()
    shell.events.trigger("post_run_cell", None)
    for event, open_after in [("pre_run_cell", False), ("post_run_cell", True), ("pre_run_cell", False)]:
        shell.events.trigger(event, None)
        assert utils._no_cell_running.is_set() is open_after, event


def test_the_warm_up_gives_way_to_a_views_background_work(warm_up):
    import threading

    import tabloom.helper as helper

    shell, utils, environment = warm_up
    chart_drawn = threading.Event()
    helper.execute_asynchronously(chart_drawn.wait, 60)  # a view's chart, drawn after its cell
    earlier = set(utils._warm_up_jobs)  # of earlier tests, going to their end
    utils.warm_plotting_imports_when_idle()
    shell.events.trigger("post_run_cell", None)
    (job,) = set(utils._warm_up_jobs) - earlier
    for event in ["pre_run_cell", "post_run_cell"]:  # a further cell: nbformat's turn
        shell.events.trigger(event, None)
    job.join(0.5)
    assert job.is_alive() and utils._warm_up_step is None  # no step while the chart is drawn
    chart_drawn.set()
    job.join(60)
    assert not job.is_alive()


def rest_taken(utils, rest=0.0):
    """A thread waiting where each warm-up step starts; the event is set once it may go on."""
    done = threading.Event()
    waiter = threading.Thread(target=lambda: (utils._wait_for_a_rest(rest), done.set()), daemon=True)
    waiter.start()
    return done


def test_a_warm_up_step_waits_for_the_cells_and_jobs_the_user_waits_for(warm_up, monkeypatch):
    # the interpreter runs one thread at a time: a step (an import of seconds) run beside a
    # view's job makes the user wait for the step too
    shell, utils, environment = warm_up
    release = threading.Event()
    helper.execute_asynchronously(release.wait)
    try:
        done = rest_taken(utils)
        assert not done.wait(0.3), "a step started while a job ran"
        utils._cell_started()  # the user's next cell starts as the job ends
        release.set()
        assert not done.wait(0.3), "a step started while a cell ran"
        utils._cell_ended()
        assert done.wait(5)
    finally:
        release.set()
        utils._cell_ended()
    # a job that runs long holds the warm-up up for a while only
    monkeypatch.setattr(utils, "_WARM_UP_JOB_WAIT", 0.3)
    stuck = threading.Event()
    helper.execute_asynchronously(stuck.wait)
    try:
        assert rest_taken(utils).wait(5)
    finally:
        stuck.set()


def test_the_long_warm_up_steps_wait_for_a_rest_since_the_last_cell(warm_up):
    shell, utils, environment = warm_up
    went_on = []
    utils._cell_ended()
    waiter = threading.Thread(
        target=lambda: (utils._wait_for_a_rest(0.6), went_on.append(time.monotonic())), daemon=True
    )
    waiter.start()
    utils._cell_started()  # a cell in between, longer than the rest: the rest starts anew after it
    time.sleep(0.8)
    assert went_on == [], "a step started while a cell ran"
    ended = time.monotonic()
    utils._cell_ended()
    waiter.join(5)
    assert went_on and went_on[0] - ended >= 0.6


def test_the_long_warm_up_steps_wait_for_a_rest_since_the_users_last_step(warm_up):
    # the user works in an interface long after the last cell: a step's Execute counts as a cell
    from tabloom.helper.panel_outlets import show_loader_and_maybe_error_modal

    shell, utils, environment = warm_up
    utils._cell_ended()
    time.sleep(0.7)
    went_on, ended = [], []
    waiter = threading.Thread(
        target=lambda: (utils._wait_for_a_rest(0.6), went_on.append(time.monotonic())), daemon=True
    )

    class Dialog:
        outlet = None

        @show_loader_and_maybe_error_modal
        def execute(self):
            waiter.start()
            time.sleep(0.3)
            ended.append(time.monotonic())

    Dialog().execute()
    waiter.join(5)
    assert went_on and went_on[0] - ended[0] >= 0.6, "a long step started during or right after the user's step"


def test_the_interpreter_exit_does_not_wait_for_a_warm_up_at_rest(tmp_path):
    marker = tmp_path / "exited"
    script = (
        "import atexit, time\n"
        f"atexit.register(lambda: open({str(marker)!r}, 'w').close())\n"
        "import tabloom.helper.utils as u, threading\n"
        "u._WARM_UP_REST = 60.0\n"
        "u._cell_ended()\n"
        "threading.Thread(target=u._wait_for_a_rest, args=(60.0,), daemon=True).start()\n"
        "time.sleep(0.3)\n"
        "assert u._warm_up_timer is not None\n"
        "print('resting')\n"
    )
    start = __import__("time").monotonic()
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "resting" and marker.exists()
    assert __import__("time").monotonic() - start < 30  # the rest's timer does not hold the exit


@pytest.mark.parametrize("kernel", [object(), None], ids=["kernel", "terminal"])
def test_a_kernels_pages_get_the_chart_code_once_quiet_after_the_importing_cell(warm_up, monkeypatch, kernel):
    import tabloom.helper.figure_widget as figure_widget

    shell, utils, environment = warm_up
    shell.kernel = kernel
    pages = []
    monkeypatch.setattr(utils, "warm_plotting_imports", lambda: None)
    monkeypatch.setattr(figure_widget, "warm_pages", lambda **kwargs: pages.append(kwargs))
    utils.warm_plotting_imports_when_idle()
    assert pages == []  # nothing while the cell runs
    shell.events.trigger("post_run_cell", None)
    assert pages == ([{"when_quiet": True}] if kernel is not None else [])


@pytest.mark.parametrize("reason", ["no shell", "a terminal shell", "no background work", "already warm"])
def test_nothing_waits_for_a_cell_where_no_warm_up_is_due(warm_up, monkeypatch, reason):
    import IPython

    shell, utils, environment = warm_up
    if reason == "no shell":
        monkeypatch.setattr(IPython, "get_ipython", lambda: None)
    elif reason == "a terminal shell":
        shell.kernel = None
    elif reason == "no background work":
        monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", True)
    else:
        monkeypatch.setattr(utils, "_plotting_warm_started", True)
    utils.warm_plotting_imports_when_idle()
    assert shell.events.callbacks["post_run_cell"] == []


LOG_CALLS = [
    ("log_action", ("general", "Zavirozi", "click"), {"n": 1}),
    ("log_view", ("views", object(), "render view"), {}),
    ("log_error", ("missing feature", "RowSieve", "unsupported column dtype: x"), {}),
    ("log_jupyter_action", ("other", "JupyterCell", "pandas display(df)"), {}),
    ("log_setup", ("other", "JupyterCell", "tbm.enable()"), {}),
]


@pytest.mark.parametrize("name, args, kwargs", LOG_CALLS, ids=[c[0] for c in LOG_CALLS])
def test_log_functions_never_raise(monkeypatch, name, args, kwargs):
    def broken(*a, **k):
        raise RuntimeError("client down")

    monkeypatch.setattr(tabloom.analytics, "track", broken)
    assert getattr(helper, name)(*args, **kwargs) is None


def test_log_functions_hand_events_to_client(monkeypatch):
    events = []
    monkeypatch.setattr(tabloom.analytics, "track", lambda event, props: events.append((event, props)))
    helper.log_action("general", "Zavirozi", "click", n=1)
    helper.log_view("views", pd.DataFrame(), "render view")
    assert events[0] == ("action", {"n": 1, "category": "general", "view": "Zavirozi", "action": "click"})
    assert events[1][1]["view"] == "DataFrame"


# ---- notices: long labels shortened -------------------------------------------------------

LONG = "label_" * 833 + "end"


def _notice_html(message):
    return helper.notification(message, type="error").value


@pytest.mark.parametrize(
    "template, label",
    [
        # a label in bold: the notice's way of naming a column
        ("A column named <b>%s</b> exists already.", LONG),
        # a label of markup: escaped in the text and in the title
        ("The column <b>%s</b> is empty.", "<script>x</script>" * 40),
        # one long word outside bold: a label in quotes
        ("The column %s holds text.", "'%s'" % LONG),
        # characters outside the basic plane are counted and cut whole
        ("Column <b>%s</b>", "\U0001F600" * 200),
        # entities are never split
        ("Value <b>%s</b>", "&" * 200),
    ],
)
def test_a_notice_shortens_a_long_label_and_keeps_it_whole_in_its_title(template, label):
    shown = _notice_html(template % html.escape(label))
    assert "<script>" not in shown
    span = re.search(r'<span class="tabloom-shortened" title="([^"]*)">([^<]*)</span>', shown)
    assert span, shown[:300]
    assert html.unescape(span.group(1)) == label
    text = html.unescape(span.group(2))
    assert len(text) == 120 and "\u2026" in text
    head, tail = text.split("\u2026")
    assert label.startswith(head) and label.endswith(tail)
    # the rest of the message stays as it was
    assert shown.endswith(">" + template % span.group(0) + "</div>")


@pytest.mark.parametrize(
    "message",
    [
        "A column named <b>price</b> exists already.",
        # long prose of short words, and a long block of output, are shown whole
        "Please choose " + "another word " * 40,
        "Your code printed:<pre>%s</pre>" % ("x" * 500),
        "A column named <b>%s</b> exists already." % ("a" * 120),
    ],
)
def test_a_notice_leaves_short_labels_prose_and_output_whole(message):
    assert _notice_html(message).endswith(">" + message + "</div>")
