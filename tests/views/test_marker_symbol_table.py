import plotly.graph_objects as go

from tabloom.views import marker_symbol_table


MARKERS = marker_symbol_table.MARKERS


def test_length_order_and_no_repeats():
    assert len(MARKERS) == 158 and len(set(MARKERS)) == 158
    assert MARKERS[:6] == ["circle", "circle-open", "circle-dot", "circle-open-dot", "square", "square-open"]
    assert MARKERS[-4:] == ["arrow-bar-left", "arrow-bar-left-open", "arrow-bar-right", "arrow-bar-right-open"]
    assert MARKERS[100] == "hourglass"
    assert MARKERS[122:126] == ["hash", "hash-open", "hash-dot", "hash-open-dot"]


def test_forms_per_base():
    bases = [name for name in MARKERS if not name.endswith(("-open", "-dot"))]
    assert len(bases) == 53
    four = [b for b in bases if f"{b}-open-dot" in MARKERS]
    assert len(four) == 26 and "hash" in four and "hourglass" not in four


def test_plotly_knows_every_symbol():
    # a name plotly does not know would make the generated figure code fail
    go.Scatter(marker_symbol=MARKERS)
