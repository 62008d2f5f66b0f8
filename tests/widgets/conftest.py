import pytest


class Sent(list):
    """The messages that a widget sends to its view."""


@pytest.fixture
def sent_by():
    def attach(widget):
        messages = Sent()
        widget.send = lambda content, buffers=None: messages.append(content)
        return messages

    return attach
