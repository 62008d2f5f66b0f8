"""The display hook and the start-up file in real IPython kernels (jupyter_client + ipykernel)."""
import os
import pathlib

import pytest

import tabloom

jupyter_client = pytest.importorskip("jupyter_client")

STAGE = str(pathlib.Path(tabloom.__file__).resolve().parent.parent)
WIDGET_VIEW = "application/vnd.jupyter.widget-view+json"


def start_kernel(ipython_dir):
    env = {k: v for k, v in os.environ.items() if not k.startswith("TABLOOM_")}
    env.update(IPYTHONDIR=str(ipython_dir), PYTHONPATH=STAGE)
    # local sockets: kernels that start side by side cannot pick the same TCP port
    km = jupyter_client.KernelManager(kernel_name="python3", transport="ipc", ip=str(ipython_dir / "kernel"))
    km.start_kernel(env=env)
    kc = km.client()
    kc.start_channels()
    kc.wait_for_ready(timeout=60)
    return km, kc


def run_cell(kc, code):
    """The iopub messages of one cell, until the kernel is idle again and has replied.

    The reply is awaited as a front end awaits it: ipykernel 7.3 (the last release for Python
    3.10) can miss a request that arrives while its previous reply is still being sent, and
    then never runs it.
    """
    msg_id = kc.execute(code)
    messages = []
    while True:
        msg = kc.get_iopub_msg(timeout=60)
        if msg["parent_header"].get("msg_id") != msg_id:
            continue
        messages.append(msg)
        if msg["msg_type"] == "status" and msg["content"]["execution_state"] == "idle":
            break
    while kc.get_shell_msg(timeout=60)["parent_header"].get("msg_id") != msg_id:
        pass
    return messages


@pytest.fixture
def kernels(tmp_path):
    started = []

    def start():
        km, kc = start_kernel(tmp_path)
        started.append((km, kc))
        return kc

    yield start
    for km, kc in started:
        kc.stop_channels()
        km.shutdown_kernel(now=True)


def outputs(messages, kind):
    return [m["content"] for m in messages if m["msg_type"] == kind]


def test_kernel_display_and_startup_file(kernels, tmp_path):
    kc = kernels()
    messages = run_cell(kc, "import pandas as pd\nimport tabloom as tbm\ntbm.enable()\ndf = pd.DataFrame({'a': [1, 2]})")
    assert outputs(messages, "error") == []
    assert "Success: the tabloom extension was enabled" in "".join(c["text"] for c in outputs(messages, "stream"))

    messages = run_cell(kc, "df")
    assert outputs(messages, "error") == [] and outputs(messages, "execute_result") == []
    (display,) = outputs(messages, "display_data")  # one output: the static table rides along
    assert list(display["data"]) == ["text/plain", "text/html", WIDGET_VIEW]
    assert list(display["data"][WIDGET_VIEW]) == ["model_id"]
    opened = {m["content"]["comm_id"] for m in messages if m["msg_type"] == "comm_open"}
    assert display["data"][WIDGET_VIEW]["model_id"] in opened

    startup = tmp_path / "profile_default" / "startup" / "tabloom_autoimport.py"
    assert "\n    import tabloom as tbm\n    tbm._enable_rich_pandas_df()\n" in startup.read_text()

    # a new kernel picks the rich display up from the start-up file
    kc2 = kernels()
    messages = run_cell(kc2, "import pandas as pd\nprint(pd.DataFrame.__dict__['_ipython_display_'].__name__)")
    assert "".join(c["text"] for c in outputs(messages, "stream")).strip() == "tabloom_display_df"


def test_show_carries_words_for_a_page_without_the_widget_front_end(kernels):
    kc = kernels()
    code = "import pandas as pd\nimport tabloom as tbm\ndf = pd.DataFrame({'a': [1, 2]})\ntbm.show(df)"
    messages = run_cell(kc, code)
    assert outputs(messages, "error") == []
    (result,) = outputs(messages, "execute_result")
    data = result["data"]
    # the widget view for a page with the widget front end, which ranks it first
    opened = {m["content"]["comm_id"] for m in messages if m["msg_type"] == "comm_open"}
    assert data[WIDGET_VIEW]["model_id"] in opened
    # words, not the box's repr, for a page without it: what is missing and how to install it
    html, text = data["text/html"], data["text/plain"]
    assert html.startswith('<div class="tabloom-widget-front-end-missing">')
    for words in (html, text):
        assert "no notebook widget front end" in words and "jupyterlab_widgets" in words
        assert f"tabloom v{tabloom.__widgets_version__}" in words and "jupyter labextension list" in words
    assert "VBox" not in text and "HTML(" not in text
