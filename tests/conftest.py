import gc

import pytest


@pytest.fixture
def collect():
    """Runs the cyclic garbage collector until nothing more is freed."""

    def run():
        while gc.collect():
            pass

    return run
