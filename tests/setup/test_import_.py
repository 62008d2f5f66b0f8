"""tbm.enable() / tbm.disable(), the IPython start-up file and the analytics set-up at import."""
import logging
import os
import pathlib
import subprocess
import sys

import pandas as pd
import pytest

import tabloom
from tabloom import config
from tabloom.setup import import_, ipython_display

STAGE = str(pathlib.Path(tabloom.__file__).resolve().parent.parent)

HEADER = (
    "\n"
    "# HOW TO DEACTIVATE AUTO-IMPORT:\n"
    "# if you dont want to auto-import tabloom, you have two options:\n"
    "# 0) if you want to disable the auto-import but sometimes keep using tabloom\n"
    "#    you can uncomment the import statement below\n"
    "# 1) if you never want to use tabloom again, you can delete this file\n"
    "\n"
    "try:\n"
)
ENABLED_FILE = HEADER + "    import tabloom as tbm\n    tbm._enable_rich_pandas_df()\n    pass\nexcept:\n    pass\n"
DISABLED_FILE = HEADER + "    # import tabloom as tbm\n    # tbm._enable_rich_pandas_df()\n    pass\nexcept:\n    pass\n"

SUCCESS = (
    "Success: the tabloom extension was enabled successfully. You can disable it via 'tbm.disable()'. "
    "You will now see a magic tabloom button when you display your dataframes, for example via 'df'"
)
WRITE_ERROR = "tabloom error: there was an error when updating the startup file"


@pytest.fixture
def ipython_dir(tmp_path, monkeypatch):
    """An IPython folder with its default profile's start-up folder."""
    folder = tmp_path / "profile_default" / "startup"
    folder.mkdir(parents=True)
    monkeypatch.setattr(import_, "IPYTHON_STARTUP_FOLDER", folder)
    monkeypatch.setattr(import_, "STARTUP_FILE", folder / "tabloom_autoimport.py")
    return tmp_path


@pytest.fixture
def no_folder(tmp_path, monkeypatch):
    folder = tmp_path / "profile_default" / "startup"
    monkeypatch.setattr(import_, "IPYTHON_STARTUP_FOLDER", folder)
    monkeypatch.setattr(import_, "STARTUP_FILE", folder / "tabloom_autoimport.py")
    return folder


def hook():
    return pd.DataFrame.__dict__.get("_ipython_display_")


def test_enable_switches_hook_and_writes_active_startup_file(ipython_dir, logs, capsys):
    import_.enable(print_messages=False)
    assert hook() is ipython_display.tabloom_display_df
    assert import_.STARTUP_FILE.read_text() == ENABLED_FILE
    assert capsys.readouterr().out == ""
    assert logs[0].calls == [("other", "JupyterCell", "tbm.enable()")]


def test_enable_prints_success(ipython_dir, logs, capsys):
    tabloom.enable()
    assert capsys.readouterr().out == SUCCESS + "\n"


def test_disable_resets_hook_and_comments_out_startup_file(ipython_dir, logs, capsys, monkeypatch):
    monkeypatch.setitem(config._options, "deployment.contact_email", "help@tabloom.test")
    import_.enable(print_messages=False)
    tabloom.disable()
    assert hook() is ipython_display.pandas_display_df
    assert import_.STARTUP_FILE.read_text() == DISABLED_FILE
    assert capsys.readouterr().out == (
        "The tabloom extension was disabled. You can enable it again via 'tbm.enable()'. In case that tabloom "
        "was not helpful to you, we are sorry and would like to fix this. Please write us a quick mail to "
        "help@tabloom.test so that we can serve you better in the future. Best regards, "
        + import_.SIGNATURE
        + "\n"
    )
    assert logs[0].calls[-1] == ("other", "JupyterCell", "tbm.disable()")


def test_goodbye_without_contact_address_asks_for_no_mail(ipython_dir, logs, capsys, monkeypatch):
    monkeypatch.setitem(config._options, "deployment.contact_email", "")
    import_.disable()
    assert capsys.readouterr().out == (
        "The tabloom extension was disabled. You can enable it again via 'tbm.enable()'.\n"
    )


def test_user_edits_are_replaced_whole(ipython_dir, logs):
    import_.STARTUP_FILE.write_text("print('mine')\n" * 50)
    import_.enable(print_messages=False)
    assert import_.STARTUP_FILE.read_text() == ENABLED_FILE


@pytest.mark.parametrize("print_messages", [True, False])
def test_enable_without_startup_folder_is_for_this_kernel_only(no_folder, logs, capsys, print_messages):
    import_.enable(print_messages=print_messages)
    assert hook() is ipython_display.tabloom_display_df
    assert not no_folder.exists()
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == "Error: Could not find the default IPython startup folder at " + str(no_folder)
    if print_messages:
        assert lines[1].startswith("The tabloom extension was enabled for this kernel only")
        assert SUCCESS not in lines
    else:
        assert len(lines) == 1


def test_disable_without_startup_folder_is_truthful(no_folder, logs, capsys):
    import_.disable()
    out = capsys.readouterr().out
    assert out.startswith("Error: Could not find the default IPython startup folder at ")
    assert "The tabloom extension was disabled. You can enable it again" in out


def test_write_error_is_reported_and_not_called_success(ipython_dir, logs, capsys):
    import_.STARTUP_FILE.mkdir()  # a folder where the file should be: it cannot be replaced
    import_.enable()
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == WRITE_ERROR
    assert lines[1].startswith("The tabloom extension was enabled for this kernel only")
    assert hook() is ipython_display.tabloom_display_df

    import_.disable()
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == WRITE_ERROR
    assert lines[1].startswith("The tabloom extension was disabled for this kernel only")
    assert hook() is ipython_display.pandas_display_df


def test_maybe_add_autostartup_file(ipython_dir, capsys):
    import_._maybe_add_autostartup_file()
    assert import_.STARTUP_FILE.read_text() == DISABLED_FILE
    import_.STARTUP_FILE.write_bytes(b"# mine\r\nimport os\n")
    import_._maybe_add_autostartup_file()
    assert import_.STARTUP_FILE.read_bytes() == b"# mine\r\nimport os\n"
    assert capsys.readouterr().out == ""


def test_maybe_add_autostartup_file_without_folder_is_silent(no_folder, capsys):
    import_._maybe_add_autostartup_file()
    assert not no_folder.exists() and capsys.readouterr().out == ""


def test_enable_rich_pandas_df_logs_and_switches_the_hook_on(logs):
    ipython_display.reset_pandas_ipython_display()
    tabloom._enable_rich_pandas_df()
    assert logs[1].calls == [("other", "ipython startup", "auto_import tabloom")]
    assert hook() is ipython_display.tabloom_display_df


def run_python(code, **env):
    full_env = {k: v for k, v in os.environ.items() if not k.startswith("TABLOOM_")}
    full_env.update(env)
    full_env.setdefault("PYTHONPATH", STAGE)
    return subprocess.run([sys.executable, "-c", code], env=full_env, capture_output=True, text=True, timeout=120)


def test_startup_folder_comes_from_ipython_dir(tmp_path):
    result = run_python(
        "from tabloom.setup import import_; print(import_.STARTUP_FILE)", IPYTHONDIR=str(tmp_path)
    )
    assert result.stdout.strip() == str(tmp_path / "profile_default" / "startup" / "tabloom_autoimport.py")


def test_startup_paths_are_computed_once_without_recursion(tmp_path):
    # the module's own lookup of a missing name must not ask the module again (a lookup without
    # end, which overflows the C stack on Python 3.13)
    result = run_python(
        "import IPython.paths\n"
        "calls = []\n"
        "real = IPython.paths.get_ipython_dir\n"
        "IPython.paths.get_ipython_dir = lambda: calls.append(1) or real()\n"
        "from tabloom.setup import import_\n"
        "print(import_.STARTUP_FILE.name, import_.IPYTHON_STARTUP_FOLDER.name, len(calls))",
        IPYTHONDIR=str(tmp_path),
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["tabloom_autoimport.py", "startup", "1"]


def test_import_starts_no_network_work():
    result = run_python(
        "import sys, threading, tabloom\n"
        "print([m for m in ['requests'] if m in sys.modules] + "
        "[t.name for t in threading.enumerate() if t is not threading.main_thread()])"
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "[]"


@pytest.mark.parametrize("key, expected", [("", "None"), ("k1" * 16, "set")])
def test_analytics_set_up_at_import(key, expected):
    result = run_python(
        "import logging, tabloom, tabloom.analytics as a\n"
        "print(logging.getLogger('segment').level == logging.CRITICAL)\n"
        "print('set' if a.write_key == %r else repr(a.write_key))" % (key,),
        TABLOOM_ANALYTICS_WRITE_KEY=key,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True", expected]
    if key:
        assert key not in result.stderr


def test_segment_logger_is_silenced_in_this_process():
    assert logging.getLogger("segment").level == logging.CRITICAL


def run_ipython(ipython_dir, pythonpath):
    code = (
        "import pandas as pd\n"
        "hook = pd.DataFrame.__dict__.get('_ipython_display_')\n"
        "print('HOOK', getattr(hook, '__name__', None), 'tbm' in dir())\n"
    )
    env = {k: v for k, v in os.environ.items() if not k.startswith("TABLOOM_")}
    env.update(IPYTHONDIR=str(ipython_dir), PYTHONPATH=pythonpath)
    return subprocess.run(
        [sys.executable, "-m", "IPython", "--no-banner", "--colors=nocolor", "-c", code],
        env=env, capture_output=True, text=True, timeout=120,
    )


def test_new_ipython_after_enable_shows_the_rich_display(ipython_dir, logs):
    import_.enable(print_messages=False)
    result = run_ipython(ipython_dir, STAGE)
    assert "HOOK tabloom_display_df True" in result.stdout, result.stdout + result.stderr

    import_.disable(print_messages=False)
    result = run_ipython(ipython_dir, STAGE)
    assert "HOOK None False" in result.stdout, result.stdout + result.stderr


def test_broken_startup_file_never_stops_ipython(ipython_dir, logs, tmp_path):
    import_.enable(print_messages=False)
    broken = tmp_path / "broken" / "tabloom"
    broken.mkdir(parents=True)
    (broken / "__init__.py").write_text("raise ImportError('tabloom is broken here')\n")
    result = run_ipython(ipython_dir, str(broken.parent))  # shadows any installed tabloom
    assert result.returncode == 0
    assert "HOOK None False" in result.stdout
    assert "Traceback" not in result.stdout + result.stderr
