"""Fixtures of the notebook integration: an IPython shell whose display output is captured,
the display hook restored after each test, and stand-ins for what the main window module provides."""
import os
import sys
import tempfile
import types

import ipywidgets as widgets
import pandas as pd
import pytest

# The shell below keeps its profile (and history) here instead of in the user's home folder.
os.environ["IPYTHONDIR"] = tempfile.mkdtemp(prefix="tabloom-ipythondir-")

from IPython.core.displaypub import CapturingDisplayPublisher  # noqa: E402
from IPython.core.interactiveshell import InteractiveShell  # noqa: E402

from tabloom import config  # noqa: E402
from tabloom.setup import ipython_display  # noqa: E402


@pytest.fixture(autouse=True)
def no_network(monkeypatch):
    """No test talks to a real host."""

    def refuse(*args, **kwargs):
        raise AssertionError("a test tried to make a network request")

    monkeypatch.setattr("requests.get", refuse)
    monkeypatch.setattr("requests.post", refuse)


@pytest.fixture(autouse=True)
def restore_switches():
    saved = (config.SHOW_TABLOOM_UI, config.SHOW_NEW_VERSION_NOTIFICATION)
    yield
    config.SHOW_TABLOOM_UI, config.SHOW_NEW_VERSION_NOTIFICATION = saved


@pytest.fixture(autouse=True)
def restore_display_hook():
    missing = object()
    saved = pd.DataFrame.__dict__.get("_ipython_display_", missing)
    yield
    if saved is missing:
        if "_ipython_display_" in pd.DataFrame.__dict__:
            del pd.DataFrame._ipython_display_
    else:
        pd.DataFrame._ipython_display_ = saved


@pytest.fixture
def shell(monkeypatch):
    """The IPython shell, with every published display output recorded in shell.display_pub.outputs."""
    ip = InteractiveShell.instance()
    monkeypatch.setattr(ip, "display_pub", CapturingDisplayPublisher())
    names = set(ip.user_ns)
    yield ip
    for name in set(ip.user_ns) - names:
        del ip.user_ns[name]


class FakeTabSection(widgets.VBox):
    """What create_dataframe_ui returns for a bound frame: a box with show_ui()."""

    def __init__(self, df_name):
        super().__init__()
        self.df_name = df_name
        self.show_ui_calls = 0

    def show_ui(self):
        self.show_ui_calls += 1


def fake_notification(message, type="info"):
    html = widgets.HTML(message)
    html.add_class("tabloom-notification-" + type)
    return html


class Recorder:
    def __init__(self):
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append(args)


@pytest.fixture
def logs(monkeypatch):
    """The set-up and notebook logs of enable and disable: (log_setup, log_jupyter_action)."""
    from tabloom.setup import import_

    setup, jupyter = Recorder(), Recorder()
    monkeypatch.setattr(import_, "log_setup", setup)
    monkeypatch.setattr(import_, "log_jupyter_action", jupyter)
    return setup, jupyter


@pytest.fixture
def env(monkeypatch):
    """Stand-ins around the display hook. Background builds wait in env.jobs until run."""
    ns = types.SimpleNamespace(jobs=[], builds=[], jupyter_log=Recorder(), action_log=Recorder())

    def create_dataframe_ui(df, symbols, origin, df_name):
        ns.builds.append((df, symbols, origin, df_name))
        if df_name is None:
            return fake_notification("Please assign the dataframe to a variable.", type="error")
        return FakeTabSection(df_name)

    zavirozi = types.ModuleType("tabloom.zavirozi")
    zavirozi.create_dataframe_ui = create_dataframe_ui
    monkeypatch.setitem(sys.modules, "tabloom.zavirozi", zavirozi)
    monkeypatch.setattr("tabloom.helper.execute_asynchronously", lambda fn, *a: ns.jobs.append((fn, a)))
    monkeypatch.setattr("tabloom.helper.notification", fake_notification, raising=False)
    monkeypatch.setattr(ipython_display, "log_jupyter_action", ns.jupyter_log)
    monkeypatch.setattr(ipython_display, "log_action", ns.action_log)

    def run_jobs():
        while ns.jobs:
            fn, args = ns.jobs.pop(0)
            fn(*args)

    ns.run_jobs = run_jobs
    ns.zavirozi = zavirozi
    return ns
