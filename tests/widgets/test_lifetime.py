import weakref

from tabloom.widget_groups import KeyedEntries
from tabloom.widgets import Multiselect, Singleselect, Text


class Owner:
    """A view that keeps its widgets and registers its own methods as their callbacks."""

    def __init__(self):
        self.select = Singleselect(options=["a", "b"], on_change=self.changed)
        self.multi = Multiselect(options=["a"], on_change=self.changed)
        self.text = Text(description="x", on_change=self.changed, on_submit=self.changed, execute=self)
        self.entries = KeyedEntries(key_class=Text, value_class=Text)

    def changed(self, widget):
        pass

    def execute(self):
        pass

    def close(self):
        for widget in (self.select, self.multi, self.text, self.entries):
            for child in getattr(widget, "children", ()):
                child.close()
            widget.close()


def test_closed_widgets_free_their_owner(collect):
    owner = Owner()
    ref = weakref.ref(owner)
    owner.close()
    del owner
    collect()
    assert ref() is None
