"""The figure widget of the package's charts: plotly's, with front-end code that a page evaluates
once for all figures; and the page warm-up once an interface has drawn its grid."""
import hashlib
import json
import re
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import tabloom._environment as environment
import tabloom.helper as helper
import tabloom.helper.figure_widget as figure_widget


def digest_of(module_text):
    """The digest of the code that a module text takes the page's evaluation of."""
    (digest,) = re.findall(r"^const key = '([0-9a-f]+)';$", module_text, flags=re.M)
    return digest


SOURCES = [
    "export default {};",
    'const a = "quoted", b = \'single\', c = `tick ${1}`;\nexport default a;',
    "back\\slash \\u0041 and \\n kept as written",
    "line\u2028separator and\u2029paragraph",
    "non-ASCII: Größe 日本語 \U0001F600",
    "</script><!-- -->",
    "",
]


@pytest.mark.parametrize("source", SOURCES, ids=repr)
@pytest.mark.parametrize("mode", ["figure", "hold", "start", "start-when-quiet"])
def test_the_module_text_names_the_code_by_its_digest_and_carries_none_of_it(source, mode):
    text = figure_widget.shared_esm(source, mode)
    assert digest_of(text) == hashlib.sha256(source.encode("utf-8")).hexdigest()
    assert re.findall(r"^const mode = '([a-z-]+)';$", text, flags=re.M) == [mode]
    # the code reaches a page in a message, when the page asks for it
    assert len(text) < 20_000 and "__TABLOOM_" not in text


@pytest.mark.parametrize("source", SOURCES, ids=repr)
def test_the_code_message_carries_the_source_unchanged_as_its_utf8_bytes(source):
    content, buffers = figure_widget.code_message(source)
    assert content == {"type": "code"} and len(buffers) == 1
    assert bytes(buffers[0]).decode("utf-8") == source
    # the page takes it under the digest that the figures name
    assert hashlib.sha256(bytes(buffers[0])).hexdigest() == digest_of(figure_widget.shared_esm(source))


def test_an_unknown_module_mode_is_refused():
    with pytest.raises(ValueError, match="unknown module mode 'quiet'"):
        figure_widget.shared_esm("export default {};", "quiet")


@pytest.mark.parametrize("make", [
    lambda go: figure_widget.FigureWidget(data=[go.Histogram(x=[1, 2, 2, float("nan")])], layout={"height": 300}),
    lambda go: figure_widget.FigureWidget(go.Figure(go.Bar(y=[3, 1]), layout={"height": 300})),
], ids=["traces and layout", "from a figure"])
def test_a_figure_opens_its_page_model_whole_and_sends_no_second_copy(make, monkeypatch):
    # plotly's view draws what the page's model holds when it renders: a model opened empty and
    # filled by later updates could draw an empty plot for good
    import comm
    import ipywidgets.widgets.widget as widget_module
    import plotly.graph_objs as go

    opened, updates = [], []
    create = comm.create_comm
    monkeypatch.setattr(comm, "create_comm", lambda **kw: opened.append(kw["data"]["state"]) or create(**kw))
    send_state = widget_module.Widget.send_state
    monkeypatch.setattr(widget_module.Widget, "send_state",
                        lambda self, key=None: updates.append(key) or send_state(self, key))
    figure = make(go)
    try:
        (state,) = opened
        assert len(state["_widget_data"]) == 1 and state["_widget_layout"]["height"] == 300
        assert not [key for key in updates if key in ("_widget_data", "_widget_layout")]
        assert figure.comm is not None and figure.model_id == figure.comm.comm_id
        # it is plotly's widget from then on: a change reaches the page as an update
        figure.add_trace(go.Scatter(y=[1, 2]))
        assert len(figure.data) == 2 and "_py2js_addTraces" in updates
    finally:
        figure.close()


def test_a_figure_is_plotlys_figure_widget_with_the_shared_front_end_code():
    import plotly.graph_objs as go

    figure = figure_widget.FigureWidget(data=[go.Histogram(x=[1, 2, 2, 3])])
    try:
        assert isinstance(figure, go.FigureWidget) and type(figure).__name__ == "FigureWidget"
        assert figure_widget.FigureWidget is figure_widget.FigureWidget  # made once
        source = str(go.FigureWidget._esm)
        assert digest_of(figure._esm) == hashlib.sha256(source.encode("utf-8")).hexdigest()
        # a figure's message to the page is small: the bundle (5 MB) travels to a page once, on its request
        assert len(source) > 1_000_000 and len(figure._esm) < 20_000
        # the warm-up reads the same code from plotly's file, without the figure widget's import
        assert figure_widget.bundle_source() == source
        assert figure.data[0].type == "histogram" and list(figure.data[0].x) == [1, 2, 2, 3]
    finally:
        figure.close()


def test_importing_the_module_leaves_plotlys_figure_widget_unimported():
    code = ("import sys, tabloom.helper.figure_widget as f\n"
            "print('plotly.graph_objs._figurewidget' in sys.modules, 'FigureWidget' in vars(f))")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.split() == ["False", "False"]


@pytest.fixture
def sync(monkeypatch):
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", True)


def test_the_histogram_of_a_column_summary_uses_it(sync):
    from tabloom.datascope.bin_explorer import BinExplorer

    view = BinExplorer(pd.DataFrame({"x": np.arange(50.0)}), "x")
    try:
        assert isinstance(view.fig_widget, figure_widget.FigureWidget)
    finally:
        helper.close_widget_tree(view)


@pytest.fixture
def warm(monkeypatch):
    started = []
    monkeypatch.setattr(figure_widget, "_pages_warm_started", False)
    monkeypatch.setattr(figure_widget, "_pages_quiet_warm_started", False)
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", False)
    monkeypatch.setattr(helper, "execute_asynchronously", lambda fn, *args: started.append((fn, args)))
    return started


@pytest.mark.parametrize("calls, modes", [
    ([False, False], ["start"]),
    ([True, True], ["start-when-quiet"]),
    # the page may not have been quiet yet when an interface is drawn
    ([True, False, False], ["start-when-quiet", "start"]),
    ([False, True], ["start"]),
])
def test_the_pages_warm_once_per_process(warm, calls, modes):
    for when_quiet in calls:
        figure_widget.warm_pages(when_quiet=when_quiet)
    assert warm == [(figure_widget._warm_pages_job, (mode,)) for mode in modes]


def test_no_page_warm_up_without_background_work(warm, monkeypatch):
    monkeypatch.setattr(environment, "DEACTIVATE_ASYNC_CALLS", True)
    figure_widget.warm_pages()
    assert warm == [] and not figure_widget._pages_warm_started


@pytest.fixture
def no_holder(monkeypatch):
    """No holder open at the start; the ones made are closed afterwards."""
    monkeypatch.setattr(figure_widget, "_holder", None)
    monkeypatch.setattr(figure_widget, "_holder_mode", None)
    made = []
    yield made
    for holder in made + [figure_widget._holder]:
        if holder is not None:
            holder.close()


def mode_of(module_text):
    return re.findall(r"^const mode = '([a-z-]+)';$", module_text, flags=re.M)


def test_one_holder_brings_the_code_to_the_pages_and_stays_open(no_holder):
    import anywidget
    from ipywidgets.widgets.widget import _instances

    before = set(_instances)
    figure_widget._ensure_holder("hold")
    holder = figure_widget._holder
    made = [w for k, w in _instances.items() if k not in before and isinstance(w, anywidget.AnyWidget)]
    assert made == [holder] and mode_of(holder._esm) == ["hold"]
    # its module is small: a page that has the code (the front end ships it) gets no copy
    assert len(holder._esm) < 20_000
    sent = []
    holder.send = lambda content, buffers=None: sent.append((content, buffers))
    # a page without the code asks for it; any other message is left alone
    holder._handle_custom_msg({"type": "something else"}, [])
    holder._handle_custom_msg("need-code", [])
    assert sent == []
    holder._handle_custom_msg({"type": "need-code"}, [])
    ((content, buffers),) = sent
    assert content == {"type": "code"} and bytes(buffers[0]).decode("utf-8") == figure_widget.bundle_source()
    sent.clear()
    # the warm-ups take the open holder: a quiet one leaves it as it is, one at once starts it
    figure_widget._ensure_holder("start-when-quiet")
    figure_widget._warm_pages_job("start")
    figure_widget._warm_pages_job("start")
    assert figure_widget._holder is holder and sent == [({"type": "start"}, None)]
    assert [w for k, w in _instances.items() if k not in before and isinstance(w, anywidget.AnyWidget)] == [holder]
    # closed (all widgets closed by the user): the next one is made anew
    holder.close()
    figure_widget._ensure_holder("start")
    no_holder.append(holder)
    assert figure_widget._holder is not holder and mode_of(figure_widget._holder._esm) == ["start"]


@pytest.mark.parametrize("in_kernel", [True, False])
def test_a_figure_in_a_kernel_has_the_holder_made_before_it(no_holder, monkeypatch, in_kernel):
    import IPython

    shell = type("Shell", (), {"kernel": object() if in_kernel else None})()
    monkeypatch.setattr(IPython, "get_ipython", lambda: shell)
    figure = figure_widget.FigureWidget()
    try:
        holder = figure_widget._holder
        assert (holder is not None) == in_kernel
        if in_kernel:
            assert holder.comm is not None and digest_of(holder._esm) == digest_of(figure._esm)
            figure_widget.FigureWidget().close()
            assert figure_widget._holder is holder  # one for all figures
    finally:
        figure.close()


def test_the_warm_up_figure_opens_no_page_model_and_leaves_no_widget(monkeypatch):
    # a model closed while a page sets it up made the page report an error
    import comm
    from ipywidgets.widgets.widget import _instances

    figure_widget.FigureWidget  # the class made before: what the warm-up makes is the figure alone
    opened = []
    create = comm.create_comm
    monkeypatch.setattr(comm, "create_comm", lambda **kw: opened.append(kw) or create(**kw))
    before = set(_instances)
    figure_widget._warm_first_figure()
    assert opened == [] and set(_instances) == before


def test_the_first_grid_draw_warms_the_pages(monkeypatch, sync):
    """The grid's first draw starts the page warm-up next to the plotting imports."""
    import tabloom.helper.utils as utils
    from tabloom import zavirozi

    calls = []
    monkeypatch.setattr(figure_widget, "warm_pages", lambda: calls.append("pages"))
    monkeypatch.setattr(utils, "warm_plotting_imports", lambda: calls.append("imports"))
    df = pd.DataFrame({"a": [1, 2]})
    tab_section = zavirozi.create_dataframe_ui(df, "tbm.show", {"df": df}, "df")
    try:
        tab_section.frame_keeper.zavirozi.create_tablo_callback_handler()({"type": "tbm_grid_rendered"})
        assert calls == ["imports", "pages"]
    finally:
        helper.close_widget_tree(tab_section)


def strict_json(message):
    """The message as the kernel sends it: buffers apart, the rest JSON without NaN."""
    from ipywidgets.widgets.widget import _remove_buffers

    state, _, buffers = _remove_buffers(message)
    return json.loads(json.dumps(state, allow_nan=False)), buffers


def test_values_json_cannot_hold_reach_the_page_as_null():
    import plotly.graph_objs as go

    labels = np.array(["a", np.nan, "c"], dtype=object)
    custom = np.array([[1.0, np.nan], [np.inf, 2.0], [3.0, -np.inf]])
    figure = figure_widget.FigureWidget(data=[go.Scatter(x=labels, y=np.array([1.0, np.nan, 3.0]), customdata=custom)],
                                        layout={"xaxis": {"range": [float("nan"), 1]}})
    sent = []
    figure._send = lambda message, buffers=None: sent.append(message)
    try:
        state, buffers = strict_json(figure.get_state())
        trace = state["_widget_data"][0]
        assert trace["x"] == ["a", None, "c"] and trace["customdata"] == [[1.0, None], [None, 2.0], [3.0, None]]
        assert state["_widget_layout"]["xaxis"]["range"] == [None, 1]
        assert len(buffers) == 1  # a float column still travels as a binary buffer, its NaN kept
        # the figure itself keeps its values
        assert figure.data[0].x[1] != figure.data[0].x[1] and np.isinf(figure.data[0].customdata[1][0])
        figure.data[0].customdata = [["one", float("nan")]]  # a change on the way to the page
        restyles = [strict_json(m)[0]["state"]["_py2js_restyle"] for m in sent if "_py2js_restyle" in m.get("state", {})]
        assert [r["restyle_data"]["customdata"] for r in restyles if r] == [[[["one", None]]]]
    finally:
        figure.close()


def json_clean_state(figure):
    """The figure's state as the kernel's session writes it (jupyter_client's cleaning), buffers apart."""
    from ipywidgets.widgets.widget import _remove_buffers
    from jupyter_client.jsonutil import json_clean

    state, _, _ = _remove_buffers(figure.get_state())
    return json.loads(json.dumps(json_clean(state), allow_nan=False))


AWKWARD_VALUES = [
    ("pandas NA", [1, pd.NA, 3]),
    ("NaT", [pd.Timestamp("2024-01-01"), pd.NaT]),
    ("nullable boolean", list(pd.array([True, None, False], dtype="boolean"))),
    ("nullable integer", list(pd.array([1, None, 3], dtype="Int64"))),
    ("numpy scalars", [np.int64(3), np.float32(1.5), np.bool_(True), np.datetime64("2024-01-01T10:00", "ms")]),
    ("dates with a zone", list(pd.date_range("2024-03-30 22:00", periods=3, freq="h", tz="Europe/Oslo"))),
    ("dates of seconds", list(pd.array(pd.date_range("2024-01-01", periods=2), dtype="datetime64[s]"))),
    ("mixed objects", [1, "x", None, 2.5, pd.NA, pd.Timestamp("2024-01-01", tz="UTC")]),
]


@pytest.mark.parametrize("values", [v for _, v in AWKWARD_VALUES], ids=[n for n, _ in AWKWARD_VALUES])
def test_every_value_plotly_writes_reaches_the_page_as_plotlys_own_json_writes_it(values):
    import plotly.graph_objs as go
    import plotly.io as pio

    trace = go.Scatter(x=list(range(len(values))), y=list(range(len(values))), customdata=[[v] for v in values],
                       text=values)
    figure = figure_widget.FigureWidget(data=[trace])
    try:
        sent = json_clean_state(figure)["_widget_data"][0]
        written = json.loads(pio.to_json(go.Figure(data=[trace]), engine="json"))["data"][0]
        assert sent["customdata"] == written["customdata"] and sent["text"] == written["text"]
    finally:
        figure.close()


def test_a_value_plotly_cannot_write_is_refused_in_words_that_name_its_type():
    import datetime

    import plotly.graph_objs as go

    from tabloom.helper.error import TabloomError

    with pytest.raises(TabloomError) as refused:
        figure_widget.FigureWidget(data=[go.Scatter(x=[1, 2], y=[1, 2], customdata=[[datetime.timedelta(1)], [None]])])
    assert "<b>timedelta</b>" in refused.value.message and "<b>customdata</b>" in refused.value.message
