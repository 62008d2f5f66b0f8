"""Fixtures of the plot creator's tests: the figure a builder shows, the code its "Copy code"
gives, and a setting added to it by its class name."""
import pytest

import tabloom.views.figure_settings as fs


def _shown_figure(builder):
    renderer = builder.result_renderer
    if renderer.result_object is None:
        (shown,) = renderer.result_outlet.children
        text = "".join(o.get("text", "") for o in getattr(shown, "outputs", ())) or getattr(shown, "value", "")
        pytest.fail(f"{builder.get_figure_type_name()}: no figure drawn:\n{text}")
    return renderer.result_object


@pytest.fixture
def shown_figure():
    """The figure that a builder shows; fails the test with what it shows instead when it drew none."""
    return _shown_figure


def _copied_code(builder):
    (bar,) = [child for child in builder.result_renderer.code_outlet.children if hasattr(child, "children")]
    (copy,) = [child for child in bar.children if hasattr(child, "copy_string")]
    return copy.copy_string


@pytest.fixture
def copied_code():
    """The code that a builder's "Copy code" button gives."""
    return _copied_code


def _add_setting(builder, name):
    builder.config_got_selected(getattr(fs, name))
    return builder.user_configs[-1]


@pytest.fixture
def add_setting():
    """Adds the setting of figure_settings' class `name` to a builder, as the user picks it;
    gives the setting added."""
    return _add_setting
