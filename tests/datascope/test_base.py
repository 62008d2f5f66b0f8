import threading

import ipywidgets
import pandas as pd
import pytest

import tabloom._environment as env
from tabloom.config import get_option, set_option
from tabloom.datascope import base
from tabloom.frame_keeper import FrameKeeper
from tabloom.helper import DF_OLD


def texts(widget):
    """The HTML values below a widget, depth first."""
    out = []
    if hasattr(widget, "value") and isinstance(widget.value, str):
        out.append(widget.value)
    for child in getattr(widget, "children", ()):
        out.extend(texts(child))
    return out


@pytest.fixture
def hold():
    """A body that waits for the test's go and reports the thread it ran on."""

    class Hold:
        def __init__(self):
            self.go = threading.Event()
            self.done = threading.Event()
            self.thread = None

        def body(self, *args, outlet=None, loading=None, **kwargs):
            self.thread = threading.current_thread()
            assert self.go.wait(10)
            result = ipywidgets.HTML("result")
            if outlet is not None:
                outlet.children = [result]
                result = outlet
            self.done.set()
            return result

    return Hold()


@pytest.mark.parametrize("decorator, outlet", [(base.embeddable_plain_blocking, False),
                                               (base.embeddable_with_outlet_blocking, True)])
def test_blocking_forms(decorator, outlet):
    seen = {}

    def body(df, x=1, outlet=None, loading=None, **kwargs):
        seen.update(x=x, kwargs=kwargs, outlet=outlet, loading=loading)
        a, b = ipywidgets.HTML("a"), ipywidgets.HTML("b")
        if outlet is None:
            return a, b
        outlet.children = [a, b]
        return outlet

    view = decorator(body)
    assert view.__name__ == "body" and view.__wrapped__ is body
    box = view("df", x=2, target="t")
    assert isinstance(box, ipywidgets.Box) and texts(box) == ["a", "b"]
    assert seen["x"] == 2 and seen["kwargs"] == {"target": "t"}
    assert (seen["outlet"] is box) == outlet
    assert (isinstance(seen["loading"], ipywidgets.Widget)) == outlet


@pytest.mark.parametrize("decorator", [base.embeddable_plain_async, base.embeddable_with_outlet_async])
def test_async_forms_show_loading_then_result_off_the_main_thread(decorator, hold):
    box = decorator(hold.body)("df")
    assert "Loading" in texts(box)[0]
    hold.go.set()
    assert hold.done.wait(10)
    for _ in range(100):
        if texts(box) == ["result"]:
            break
        threading.Event().wait(0.05)
    assert texts(box) == ["result"]
    assert hold.thread is not threading.main_thread()


@pytest.mark.parametrize("decorator", [base.embeddable_plain_async, base.embeddable_with_outlet_async])
def test_async_forms_finish_before_returning_when_switched_off(decorator, hold, sync):
    hold.go.set()
    box = decorator(hold.body)("df")
    assert texts(box) == ["result"] and hold.thread is threading.main_thread()


def test_result_for_a_closed_widget_is_dropped(hold):
    box = base.embeddable_plain_async(hold.body)("df")
    box.close()
    hold.go.set()
    assert hold.done.wait(10)
    assert "Loading" in texts(box)[0]


def failing(*args, **kwargs):
    raise ValueError("bad <b>value</b>")


@pytest.mark.parametrize(
    "make",
    [
        lambda: base.embeddable_plain_blocking(failing)(1),
        lambda: base.embeddable_plain_async(failing)(1),
        lambda: base.embeddable_with_outlet_blocking(failing)(1),
        lambda: base.embeddable_with_outlet_async(failing)(1),
        lambda: type("E", (base.Embeddable,), {"init_embeddable": failing})(1),
        lambda: type("A", (base.AsyncEmbeddable,), {"init_embeddable": failing})(1),
        lambda: base.RowsSampler(df=pd.DataFrame({"a": [1]}), max_rows=5, on_render=failing),
    ],
)
def test_errors_become_escaped_notices(make, sync):
    (notice,) = texts(make())
    assert "ValueError" in notice and "bad &lt;b&gt;value&lt;/b&gt;" in notice and "<b>value" not in notice


def test_pass_through_decorators(monkeypatch):
    body = lambda df, **kw: ("ran", kw)  # noqa: E731
    for decorator in (base.high_level_function, base.maybe_show_notifications, base.log_function):
        assert decorator(body)("df", a=1) == ("ran", {"a": 1})
    empty = base.catch_empty_df(lambda df, **kw: pytest.fail("body ran"))
    assert texts(empty(pd.DataFrame({"a": []}))) == [texts(empty(df=pd.DataFrame({"a": []})))[0]]
    assert "The dataframe has no rows." in texts(empty(pd.DataFrame({"a": []})))[0]
    assert base.catch_empty_df(body)(pd.DataFrame({"a": [1]}))[0] == "ran"


@pytest.fixture
def notebook(monkeypatch):
    """A notebook namespace as IPython's shell holds it."""
    user_ns = {}
    shell = type("Shell", (), {"user_ns": user_ns})()
    monkeypatch.setattr("IPython.get_ipython", lambda: shell)
    return user_ns


def hint_of(fn, *args, **kwargs):
    return base.user_exposed_function(lambda df, **kw: base.get_function_hint(f"tbm.plot({DF_OLD}, 'a<b')", **kw))(
        *args, **kwargs
    ).value


def test_hint_names_the_frame(notebook):
    df = pd.DataFrame({"a": [1, 2]})
    assert "tbm.plot(df, &#x27;a&lt;b&#x27;)" in hint_of(None, df)
    notebook.update(copy=df.copy(), sales=df)
    assert "tbm.plot(sales, " in hint_of(None, df)
    keeper = FrameKeeper(df)
    assert f"tbm.plot({keeper.get_current_df_name()}, " in hint_of(None, df, frame_keeper=keeper)
    for text in (hint_of(None, df), hint_of(None, df=df)):
        assert DF_OLD not in text


def test_embeddables_receive_every_argument():
    received = []

    class View(base.Embeddable):
        def init_embeddable(self, *args, **kwargs):
            received.append((args, kwargs))
            self.set_content(ipywidgets.HTML("one"), ipywidgets.HTML("two"))

    keeper = object()
    view = View(1, 2, frame_keeper=keeper, target="t")
    assert received == [((1, 2), {"frame_keeper": keeper, "target": "t"})]
    assert view.frame_keeper is keeper and texts(view) == ["one", "two"]
    assert isinstance(view.loading, ipywidgets.Widget)
    view.add_class("extra")
    with pytest.raises(NotImplementedError):
        base.Embeddable.init_embeddable(view)


def test_async_embeddable_runs_off_the_main_thread(hold):
    class View(base.AsyncEmbeddable):
        def init_embeddable(self, *args, **kwargs):
            self.set_content(hold.body())

    view = View()
    assert "Loading" in texts(view)[0]
    hold.go.set()
    assert hold.done.wait(10)
    assert hold.thread is not threading.main_thread()


def test_lazy_pairs():
    placeholder, load = base.new_lazy_widget_decorator(lambda a, b=0: (ipywidgets.HTML(str(a)), ipywidgets.HTML(str(b))), 1, b=2)
    assert "Loading" in texts(placeholder)[0]
    load()
    assert texts(placeholder) == ["1", "2"]
    placeholder, load = base.lazy_widget_old(lambda a, b=0: ipywidgets.HTML(f"{a}{b}"), (3,), {"b": 4})
    load()
    assert texts(placeholder) == ["34"]


def test_rows_sampler_samples_with_the_seed(monkeypatch):
    df = pd.DataFrame({"a": range(100)})
    shown = []
    render = lambda frame: shown.append(frame) or ipywidgets.HTML("plot")  # noqa: E731
    sampler = base.RowsSampler(df=df, max_rows=10, on_render=render)
    notice, plot = texts(sampler)
    assert "100" in notice and "10" in notice and plot == "plot"
    assert list(shown[0].index) == list(df.sample(10, random_state=get_option("global.random_seed")).index)
    base.RowsSampler(df=df, max_rows=10, on_render=render)
    assert list(shown[1].index) == list(shown[0].index)
    seed = get_option("global.random_seed")
    set_option("global.random_seed", seed + 1)
    try:
        base.RowsSampler(df=df, max_rows=10, on_render=render)
    finally:
        set_option("global.random_seed", seed)
    assert list(shown[2].index) != list(shown[0].index)
    custom = base.RowsSampler(df=df, max_rows=100, notification_text="sampled", on_render=render)
    assert texts(custom) == ["plot"] and shown[3] is df
    assert texts(base.RowsSampler(df=df, max_rows=5, notification_text="sampled", on_render=render))[0].endswith("sampled</div>")


def test_columns_reducer():
    df = pd.DataFrame({c: [1] for c in "abcd"})
    shown = []
    reducer = base.ColumnsReducer(df=df, max_columns=2, on_render=lambda cols: shown.append(cols) or ipywidgets.HTML("ok"),
                                  columns_name="features")
    assert shown == [["a", "b"]]
    reducer.selection.value = ("a", "b", "c")
    reducer.render_content()
    assert "at most" not in texts(reducer.content_outlet)[0] and "2 features" in texts(reducer.content_outlet)[0]
    waiting = base.ColumnsReducer(df=df, max_columns=3, on_render=shown.append, render_content_after_init=False)
    assert len(shown) == 1 and waiting.content_outlet.children == ()
    base.ColumnsReducer(df=df, max_columns=10, on_render=lambda cols: shown.append(cols) or ipywidgets.HTML("ok"))
    assert shown[-1] == list("abcd")
