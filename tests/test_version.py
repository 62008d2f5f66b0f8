"""The new-version notice: version order, failures, and the check made once per process in the background."""
import ast
import os
import pathlib
import subprocess
import sys
import time

import ipywidgets as widgets
import packaging.version
import pytest
import requests

import tabloom
from tabloom import config
from tabloom import version

STAGE = str(pathlib.Path(tabloom.__file__).resolve().parent.parent)

INDEX = "http://127.0.0.1:9/pypi/tabloom/json"  # never contacted: requests.get is replaced


class Response:
    def __init__(self, payload):
        self.payload = payload

    def json(self):
        if isinstance(self.payload, Exception):
            raise self.payload
        return self.payload


def fake_notification(message, type="info"):
    html = widgets.HTML(message)
    html.add_class("tabloom-notification-" + type)
    return html


@pytest.fixture
def index(monkeypatch):
    """The package index as the test sets it: index.answer is a payload, a Response or an exception."""

    class Index:
        answer = {"info": {"version": "0.1.0"}}
        requests = []

        def get(self, url, timeout=None):
            self.requests.append((url, timeout))
            if isinstance(self.answer, BaseException):
                raise self.answer
            return self.answer if isinstance(self.answer, Response) else Response(self.answer)

    idx = Index()
    idx.requests = []
    monkeypatch.setattr(requests, "get", idx.get)
    monkeypatch.setattr(version, "PYPI_TABLOOM_URL", INDEX)
    monkeypatch.setattr(version, "__version__", "0.1.0")
    monkeypatch.setattr(version, "notification", fake_notification, raising=False)
    monkeypatch.setattr(version, "_notice_due", None)
    monkeypatch.setattr(version, "_check_started", False)
    monkeypatch.setattr(version, "_waiting", [])
    monkeypatch.setattr(config, "SHOW_NEW_VERSION_NOTIFICATION", True)
    return idx


@pytest.fixture
def jobs(monkeypatch):
    """Background jobs wait here until the test runs them."""
    waiting = []
    monkeypatch.setattr("tabloom.helper.execute_asynchronously", lambda fn, *a: waiting.append((fn, a)))
    return waiting


def run(jobs):
    while jobs:
        fn, args = jobs.pop(0)
        fn(*args)


def is_notice(widget):
    return "tabloom-notification-warning" in widget._dom_classes and widget.value == version.NEW_VERSION_MESSAGE


@pytest.mark.parametrize(
    "installed, latest, due",
    [
        ("1.9.0", "1.10.0", True),
        ("2.0.0rc1", "2.0.0", True),
        ("2.0.0", "2.0.0rc1", False),
        ("1.0.0", "1.0.0.post1", True),
        ("1.0.0.dev1", "1.0.0a1", True),
        ("1.2.0", "1.2.0", False),
        ("1.2.0", "1.1.9", False),
    ],
)
def test_versions_compare_in_index_order(index, installed, latest, due):
    version.__version__ = installed
    index.answer = {"info": {"version": latest, "summary": "ignored"}}
    assert version._should_show_new_version_notification() is due
    assert index.requests == [(INDEX, 1)]


def test_version_objects_are_packaging_versions():
    assert version._version_str_to_obj("1.10.0") == packaging.version.Version("1.10.0")
    with pytest.raises(packaging.version.InvalidVersion):
        version._version_str_to_obj("not a version")


@pytest.mark.parametrize(
    "answer",
    [
        requests.ConnectionError("no network"),
        requests.Timeout("no answer within 1 second"),
        Response(ValueError("not JSON")),
        {},
        {"info": {}},
        {"info": "1.0"},
        {"info": {"version": "not a version"}},
    ],
)
def test_every_failure_gives_no_notice(index, answer):
    index.answer = answer
    assert version._should_show_new_version_notification() is False


@pytest.mark.parametrize("answer", [Response(ValueError("not JSON")), {"info": {}}])
def test_unexpected_answer_is_a_runtime_error(index, answer):
    index.answer = answer
    with pytest.raises(RuntimeError) as caught:
        version._get_latest_tabloom_version(timeout=3)
    assert caught.value.args[0] == "Got unexpected response from PyPI"
    assert isinstance(caught.value.args[1], Exception)
    assert index.requests == [(INDEX, 3)]


def test_invalid_installed_version_makes_no_request(index):
    version.__version__ = "not-a-version"
    assert version._should_show_new_version_notification() is False
    assert index.requests == []


@pytest.mark.parametrize("setting", ["switch off", "no index address"])
def test_nothing_asked_when_switched_off_or_no_address(index, jobs, setting):
    if setting == "switch off":
        config.SHOW_NEW_VERSION_NOTIFICATION = False
    else:
        version.PYPI_TABLOOM_URL = ""
    widget = version.maybe_show_new_version_notification()
    assert type(widget) is widgets.HTML and widget.value == ""
    assert jobs == [] and index.requests == []
    assert version._should_show_new_version_notification() is False
    assert index.requests == []


def test_notice_is_computed_once_in_background_and_filled_in(index, jobs):
    index.answer = {"info": {"version": "0.2.0"}}
    first = version.maybe_show_new_version_notification()
    second = version.maybe_show_new_version_notification()
    # returned at once: nothing asked yet, one check waiting
    assert index.requests == [] and len(jobs) == 1
    assert first.children == () and second.children == ()
    run(jobs)
    assert index.requests == [(INDEX, 1)]
    assert is_notice(first.children[0]) and is_notice(second.children[0])
    # known now: later renders get the notice directly, without another request
    assert is_notice(version.maybe_show_new_version_notification())
    assert index.requests == [(INDEX, 1)] and jobs == []


def test_no_notice_when_index_has_nothing_newer(index, jobs):
    placeholder = version.maybe_show_new_version_notification()
    run(jobs)
    assert placeholder.children == ()
    later = version.maybe_show_new_version_notification()
    assert type(later) is widgets.HTML and later.value == ""
    assert len(index.requests) == 1


def test_switch_turned_off_while_asking(index, jobs):
    index.answer = {"info": {"version": "0.2.0"}}
    placeholder = version.maybe_show_new_version_notification()
    config.SHOW_NEW_VERSION_NOTIFICATION = False  # "Show tabloom UI" was clicked meanwhile
    run(jobs)
    assert placeholder.children == ()
    assert version.maybe_show_new_version_notification().value == ""


def test_closed_placeholder_is_left_alone(index, jobs):
    index.answer = {"info": {"version": "0.2.0"}}
    placeholder = version.maybe_show_new_version_notification()
    placeholder.close()
    run(jobs)
    assert placeholder.children == ()


def test_no_network_on_a_real_background_thread(index):
    index.answer = requests.ConnectionError("no network")
    widget = version.maybe_show_new_version_notification()
    deadline = time.monotonic() + 10
    while version._notice_due is None and time.monotonic() < deadline:
        time.sleep(0.01)
    assert version._notice_due is False and widget.children == ()


def test_notice_text_and_links():
    code = "from tabloom import version as v; print(repr((v.NEW_VERSION_MESSAGE, v.PYPI_TABLOOM_URL)))"
    env = {k: v for k, v in os.environ.items() if not k.startswith("TABLOOM_")}
    env.update(TABLOOM_DOCS_URL="https://docs.tabloom.test/", PYTHONPATH=STAGE)
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    message, index_url = ast.literal_eval(result.stdout.strip())
    assert message == (
        "<br>    A new tabloom version is available. "
        '<a href="https://docs.tabloom.test/release-history" target="_blank">See what\'s new</a> and '
        '<a href="https://docs.tabloom.test/update" target="_blank">click here to upgrade</a>.<br>'
    )
    assert index_url == ""
