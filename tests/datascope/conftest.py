import pytest


@pytest.fixture
def views():
    """The exploration module."""
    import tabloom.datascope.__modules__ as module

    return module


@pytest.fixture
def sync(run_directly):
    """Asynchronous views finish before they return (the name the exploration tests use)."""


@pytest.fixture
def counting(views):
    """Lazy content pairs whose loads are counted: make(i) -> pair; calls lists the loads."""
    calls = []

    def make(i, fail=False):
        def load():
            calls.append(i)
            if fail:
                raise RuntimeError(f"load {i} failed")
            return views.widgets.HTML(f"page {i}")

        return views.new_lazy_widget_decorator(load)

    make.calls = calls
    return make
