"""Options, process-wide switches, the function type, paths and the analytics client."""
import importlib
import types

import pytest

import tabloom
import tabloom.analytics as analytics
from tabloom import config


@pytest.fixture
def restore_options():
    saved = dict(config._options)
    yield
    config._options.clear()
    config._options.update(saved)


def test_package_versions():
    assert isinstance(tabloom.__version__, str) and tabloom.__version__
    assert isinstance(tabloom.__widgets_version__, str) and tabloom.__widgets_version__


@pytest.mark.parametrize(
    "key, value",
    [
        ("global.random_seed", 7),
        ("global.show_live_code_export", False),
        ("plotly.row_limit", 500),
        ("plugins.hide_search_options", ["Filter rows"]),
    ],
)
def test_set_and_get_option(restore_options, key, value):
    config.set_option(key, value)
    assert config.get_option(key) == value


def test_option_defaults(restore_options):
    assert config.get_option("plugins.hide_search_options") == []
    assert isinstance(config.get_option("global.random_seed"), int)
    assert config.SHOW_TABLOOM_UI is True and config.SHOW_NEW_VERSION_NOTIFICATION is True
    hidden = config.get_option("plugins.hide_search_options")
    hidden.append("x")
    assert config.get_option("plugins.hide_search_options") == []


def test_deployment_settings_are_empty_by_default(restore_options, monkeypatch):
    for var in ("TABLOOM_PACKAGE_INDEX_URL", "TABLOOM_ANALYTICS_URL", "TABLOOM_ANALYTICS_WRITE_KEY"):
        monkeypatch.delenv(var, raising=False)
    fresh = importlib.util.module_from_spec(importlib.util.find_spec("tabloom.config"))
    fresh.__spec__.loader.exec_module(fresh)
    for key in ("deployment.package_index_url", "deployment.analytics_url", "deployment.analytics_write_key"):
        assert fresh._options[key] == ""


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: config.get_option("global.nope"), KeyError, "Unknown tabloom option 'global.nope'"),
        (lambda: config.set_option("nope", 1), KeyError, "Known options: global.random_seed"),
        (lambda: config.set_option("plotly.row_limit", "10"), TypeError, "plotly.row_limit"),
        (lambda: config.set_option("global.random_seed", True), TypeError, "int"),
        (lambda: config.set_option("plugins.hide_search_options", [1]), TypeError, "list"),
    ],
)
def test_option_errors(restore_options, call, error, text):
    with pytest.raises(error, match=text):
        call()


def test_environment_switches_default_false():
    from tabloom import _environment as env

    assert [env.DEACTIVATE_ASYNC_CALLS, env.SHOW_RAW_EXCEPTIONS, env.LOG_USER_BEHAVIOR] == [False] * 3


def test_function_type_of_compiled_functions():
    from tabloom import _types
    from tabloom.helper import string_to_code

    assert _types._f() is None
    assert type(_types._f) is _types.CyFunctionType
    assert isinstance(string_to_code, _types.CyFunctionType)
    assert _types.CyFunctionType is not types.FunctionType


def test_retired_stub_defines_nothing():
    stub = importlib.import_module("tabloom.datascope.retired_stub")
    assert {n for n in dir(stub) if not n.startswith("__")} == set()


def test_package_root_path():
    from tabloom._path import TABLOOM_LIBRARY_ROOT_PATH

    assert (TABLOOM_LIBRARY_ROOT_PATH / "__init__.py").is_file()
    assert (TABLOOM_LIBRARY_ROOT_PATH / "helper").is_dir()


def test_kernel_names_outside_ipython_is_main_namespace():
    import __main__

    from tabloom.setup.kernel_names import get_kernel_names

    assert get_kernel_names() is __main__.__dict__


def test_analytics_sends_nothing_without_key_or_address(restore_options, monkeypatch):
    posted = []
    monkeypatch.setattr("requests.post", lambda *a, **k: posted.append(a))
    monkeypatch.setattr(analytics, "write_key", None)
    config._options["deployment.analytics_url"] = "http://127.0.0.1:9/track"
    assert analytics.track("x", {}) is False
    monkeypatch.setattr(analytics, "write_key", "k" * 32)
    config._options["deployment.analytics_url"] = ""
    assert analytics.track("x", {}) is False
    assert posted == []


def test_analytics_posts_in_background_when_configured(restore_options, monkeypatch):
    import threading

    done = threading.Event()
    calls = []

    def fake_post(url, json, auth, timeout):
        calls.append((url, json["event"], auth[0], timeout))
        done.set()

    monkeypatch.setattr("requests.post", fake_post)
    monkeypatch.setattr(analytics, "write_key", "k" * 32)
    config._options["deployment.analytics_url"] = "http://127.0.0.1:9/track"
    assert analytics.track("evt", {"a": 1}) is True
    assert done.wait(5)
    assert calls == [("http://127.0.0.1:9/track", "evt", "k" * 32, 2)]
