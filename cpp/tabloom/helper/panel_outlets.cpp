// Outlets: the container widgets that viewables render into, and the wrapper that shows a
// loading indicator while a viewable's method runs and an error modal when it fails.
//
// Every outlet offers: show_view, push_view, show, hide, set_content, set_title,
// does_display, is_visible, and for the wrapper show_loader, hide_loader,
// show_error_modal, hide_error_modal.
#include "tbm/tbm.h"
#include "tbm/step_words.h"

#include <cctype>

namespace {

// Passed to super_of together with a class name, and to import_attr when the decorator at the end
// looks up its wrapper class. It has to stay equal to the path this module is imported under, or
// those lookups fail.
constexpr const char* kMod = "tabloom.helper.panel_outlets";

// The class is fixed to Window even when self is a TabWindow or SideWindow. A lookup starting from
// the instance's own class would lead back to Window's method and recurse.
py::object window_super(py::handle self) { return tbm::super_of(kMod, "Window", self); }

// ---- Window ------------------------------------------------------------------------

// The parts of a window that nothing may show for a long time (the header of a window that
// starts hidden, the loading indicator, the error modal) are made on first use: when the
// window is shown, a loader or an error is shown, or the attribute is first read. The
// window's children keep the order header, loader, error modal, content.
py::object built_part(py::handle self, const char* slot) { return tbm::own_attr(self, slot); }

// Rebuilds the whole child list instead of inserting, so the order in which parts get made does
// not matter. If the loader exists first, the children are loader, content; once the header is
// made they become header, loader, content.
void arrange_children(py::object self) {
  py::list children;
  for (const char* slot : {"_header", "_loader_outlet", "_error_modal_outlet"}) {
    // The underscore slots are read, not the properties of similar name: reading header or
    // loader_outlet would build the part right here. A part not made yet reads as None and is left
    // out.
    py::object part = built_part(self, slot);
    if (!part.is_none()) children.append(part);
  }
  // Read without a check, so content_outlet must be set before the first call; window_init takes
  // care of that order.
  children.append(self.attr("content_outlet"));
  self.attr("children") = children;
}

// Getter of the header property. The header is built once, kept in _header and returned from there
// on later reads. It reads _title and show_header, so both must be set before the first call.
py::object window_header(py::object self) {
  py::object header = built_part(self, "_header");
  if (!header.is_none()) return header;
  // _title goes into an HTML widget as markup. It is either the empty string from window_init or
  // text that window_set_title has already escaped, so it must not be escaped again here.
  py::object title = tbm::ipywidget("HTML")(py::arg("value") = self.attr("_title"), py::arg("layout") = tbm::plain_layout());
  title.attr("add_class")("tabloom-window-title");
  py::object close_button = tbm::ipywidget("Button")(py::arg("icon") = "times", py::arg("tooltip") = "Close",
                                                     py::arg("layout") = tbm::plain_layout());
  close_button.attr("add_class")("tabloom-window-close-button");
  // A click runs _on_close_click, which hides the window through its hide method. It does not
  // close the widgets, so the window can be shown again.
  close_button.attr("on_click")(tbm::bound(self, "_on_close_click"));
  header = tbm::ipywidget("HBox")(py::arg("children") = py::make_tuple(title, close_button),
                                  py::arg("layout") = tbm::plain_layout());
  header.attr("add_class")("tabloom-window-header");
  // the header stays among the children (hidden when not wanted) so that closing the
  // window's widget tree closes it too
  if (!tbm::truthy(self.attr("show_header"))) header.attr("add_class")("tabloom-hidden");
  self.attr("_title_outlet") = title;
  self.attr("_close_button") = close_button;
  // Has to be stored before arrange_children, which finds the header through this slot. Setting it
  // also marks the header as built, so the next read returns early.
  self.attr("_header") = header;
  arrange_children(self);
  return header;
}

py::object window_title_outlet(py::object self) {
  // Called for its side effect: building the header is what fills _title_outlet. When the header
  // already exists this does nothing more.
  window_header(self);
  return self.attr("_title_outlet");
}

py::object window_close_button(py::object self) {
  window_header(self);
  return self.attr("_close_button");
}

// Builds the indicator hidden, so merely reading the property shows nothing; window_show_loader
// removes the class afterwards.
py::object window_loader_outlet(py::object self) {
  py::object loader = built_part(self, "_loader_outlet");
  if (!loader.is_none()) return loader;
  loader = tbm::ipywidget("HTML")(py::arg("value") = "<div class=\"tabloom-loader\">Loading ...</div>");
  loader.attr("add_class")("tabloom-hidden");
  self.attr("_loader_outlet") = loader;
  arrange_children(self);
  return loader;
}

// Builds an empty, hidden box. Having no children is the state that window_hide_error_modal takes
// to mean that no error is open.
py::object window_error_modal_outlet(py::object self) {
  py::object modal = built_part(self, "_error_modal_outlet");
  if (!modal.is_none()) return modal;
  modal = tbm::ipywidget("VBox")();
  modal.attr("add_class")("tabloom-error-modal");
  modal.attr("add_class")("tabloom-hidden");
  self.attr("_error_modal_outlet") = modal;
  arrange_children(self);
  return modal;
}

// A part assigned from outside takes the place of the one made here.
void set_window_part(py::object self, const char* slot, py::object widget) {
  // Assigning None empties the slot: the part drops out of the children, and the next read of the
  // property builds a new one.
  self.attr(slot) = widget;
  arrange_children(self);
}

// Looks for the exact class name. For the list tabloom-side-window, tabloom-hidden the answer is
// true, and window_init then puts off making the header; None or an empty list gives false.
bool starts_hidden(py::handle css_classes) {
  if (css_classes.is_none()) return false;
  for (auto c : css_classes)
    if (py::str(c).equal(py::str("tabloom-hidden"))) return true;
  return false;
}

// Sets up the state that the other window methods rely on. Keywords not named here go on to the
// VBox constructor.
void window_init(py::object self, bool show_header, py::object css_classes, py::object on_show,
                 py::object on_hide, py::kwargs kwargs) {
  // a window is laid out by its CSS classes; a caller may still give it a layout of its own
  if (!kwargs.contains("layout")) kwargs["layout"] = tbm::plain_layout();
  // Runs before the rest because add_class and the children assignment work on widget state that
  // the base constructor sets up.
  window_super(self).attr("__init__")(**kwargs);
  self.attr("add_class")("tabloom-window");
  if (!css_classes.is_none()) {
    for (auto c : css_classes) self.attr("add_class")(c);
  }
  // Used as a stack: the last entry is the view on display, the ones before it lie underneath.
  self.attr("_views") = py::list();
  self.attr("_on_show") = on_show;
  self.attr("_on_hide") = on_hide;
  // True even when css_classes hides the window. SideWindow and FullParentModal therefore set it
  // to false themselves after this constructor has run.
  self.attr("_is_shown") = true;
  self.attr("show_header") = show_header;
  self.attr("_title") = "";
  // Content gets a box of its own so that window_set_content can swap it without touching the
  // header, loader or error modal beside it.
  self.attr("content_outlet") = tbm::ipywidget("VBox")(py::arg("layout") = tbm::plain_layout());
  self.attr("content_outlet").attr("add_class")("tabloom-window-content");
  // Replaces any children given as a keyword. The optional parts do not exist yet, so at this
  // point the content box is normally the only child.
  arrange_children(self);
  // a window seen at once shows its header at once; a hidden one makes it when first shown
  if (show_header && !starts_hidden(css_classes)) window_header(self);
}

// Tells the views the window no longer shows; a view that fails to let go is logged, the
// window goes on.
void release_views(py::handle views, py::handle kept) {
  // The view in kept is recognised by identity and skipped, as is a view that has no
  // _release_widgets. Passing None for kept, as window_close does, spares no view.
  for (auto view : views) {
    if (view.is(kept) || !py::hasattr(view, "_release_widgets")) continue;
    try {
      view.attr("_release_widgets")();
    } catch (py::error_already_set& e) {
      // Only subclasses of Exception are logged and passed over. KeyboardInterrupt and SystemExit
      // go on to the caller, and the remaining views are then not released.
      if (!e.matches(PyExc_Exception)) throw;
      tbm::import_attr("tabloom.helper.utils", "log_error")("exception", view, tbm::exception_message(e.value()));
    }
  }
}

// Replaces the whole stack by one view. With views A and B on the stack, showing A leaves just A:
// B is released and A is spared because it is still in use. Showing the current view again
// therefore releases nothing.
void window_show_view(py::object self, py::object viewable) {
  py::list old = self.attr("_views");
  py::list views;
  views.append(viewable);
  // The new stack is in place before the old views are released, so does_display already answers
  // for the new viewable if a view asks while letting go.
  self.attr("_views") = views;
  self.attr("hide_error_modal")();
  release_views(old, viewable);
}

// Closing the window lets go of every view it holds, then closes the box itself.
void window_close(py::object self) {
  // Lets close work on a window whose constructor stopped before _views was set.
  if (py::hasattr(self, "_views")) {
    py::list old = self.attr("_views");
    // Emptied before the release, so a second close, or one triggered by a view while it lets go,
    // finds no views to release again.
    self.attr("_views") = py::list();
    release_views(old, py::none());
  }
  window_super(self).attr("close")();
}

// Views underneath keep their widgets: nothing is released here, unlike in window_show_view. They
// are let go when show_view replaces the stack or the window closes.
void window_push_view(py::object self, py::object viewable) {
  self.attr("_views").attr("append")(viewable);
  self.attr("hide_error_modal")();
}

bool window_does_display(py::object self, py::object viewable) {
  py::list views = self.attr("_views");
  // Compares the top entry by identity. A view lying underneath counts as not displayed, and the
  // length test comes first so that an empty stack is never indexed.
  return py::len(views) > 0 && py::object(views[py::len(views) - 1]).is(viewable);
}

// Makes the header, if one is wanted, before the hidden class goes, so the window appears
// complete. There is no check for a window that is already shown: each call runs the callback.
void window_show(py::object self) {
  if (tbm::truthy(self.attr("show_header"))) window_header(self);
  self.attr("remove_class")("tabloom-hidden");
  self.attr("_is_shown") = true;
  // Runs last, so a callback that asks is_visible on a plain Window gets true.
  py::object cb = self.attr("_on_show");
  if (!cb.is_none()) cb();
}

// Only the CSS class and the flag change. The view stack and the content stay, so a later show
// brings back what was there.
void window_hide(py::object self) {
  self.attr("add_class")("tabloom-hidden");
  self.attr("_is_shown") = false;
  py::object cb = self.attr("_on_hide");
  if (!cb.is_none()) cb();
}

// Answers from the flag, not from the CSS class. Code that adds or removes tabloom-hidden directly
// must set _is_shown as well, as the constructor of SideWindow does.
bool window_is_visible(py::object self) { return tbm::truthy(self.attr("_is_shown")); }

void window_set_content(py::object self, py::object widget) {
  py::list old = tbm::builtin("list")(self.attr("content_outlet").attr("children"));
  py::list children;
  children.append(widget);
  // The new widget goes in before the old ones are closed, so the box does not hold closed widgets
  // in between.
  self.attr("content_outlet").attr("children") = children;
  // The replaced wrapper box is closed so that it leaves the widget registry; its children
  // are left open, since views reuse their widgets across renders.
  for (auto child : old) {
    // Setting the widget that is already there must not close it, as it would then be closed while
    // on display.
    if (!child.is(widget)) tbm::close_widget(child);
  }
}

// Works with or without a header. The escaped text is kept in _title, where a header made later
// picks it up, and an existing title widget is updated at once. A title such as Q&A is stored with
// its ampersand escaped, so _title holds markup, not the raw title.
void window_set_title(py::object self, py::object title) {
  py::str text(tbm::html_escape(tbm::to_str(title)));
  self.attr("_title") = text;
  py::object shown = built_part(self, "_title_outlet");
  if (!shown.is_none()) shown.attr("value") = text;
}

void window_show_loader(py::object self) { window_loader_outlet(self).attr("remove_class")("tabloom-hidden"); }

void window_hide_loader(py::object self) {
  // Read through the slot and not the property, so hiding a loader that was never shown does not
  // create one.
  py::object loader = built_part(self, "_loader_outlet");
  if (!loader.is_none()) loader.attr("add_class")("tabloom-hidden");
}

// Takes over message_widget: it is closed, with all its children, when the modal is hidden or the
// next error replaces it. A caller must pass a new widget for each error.
void window_show_error_modal(py::object self, py::object message_widget) {
  // Made anew for every error, because hiding the modal closes the previous button along with the
  // message.
  py::object ok = tbm::ipywidget("Button")(py::arg("description") = "Close");
  ok.attr("add_class")("tabloom-error-modal-close");
  ok.attr("on_click")(tbm::bound(self, "_on_error_modal_close_click"));
  py::object modal = self.attr("error_modal_outlet");
  py::list old = tbm::builtin("list")(modal.attr("children"));
  modal.attr("children") = py::make_tuple(message_widget, ok);
  // Errors do not pile up: a second one takes the place of the first, whose message and button are
  // closed once they are out of the box.
  for (auto child : old) tbm::close_widget_tree(child);
  modal.attr("remove_class")("tabloom-hidden");
}

void window_hide_error_modal(py::object self) {
  py::object modal = built_part(self, "_error_modal_outlet");
  // Leaves early when no modal was built or it is empty. show_view and push_view call this every
  // time, so the usual case with no error costs no widget changes.
  if (modal.is_none() || py::len(modal.attr("children")) == 0) return;
  py::list old = tbm::builtin("list")(modal.attr("children"));
  // The box is emptied before its former children are closed. This also restores the empty state
  // that the check above relies on.
  modal.attr("children") = py::tuple();
  modal.attr("add_class")("tabloom-hidden");
  for (auto child : old) tbm::close_widget_tree(child);
}

// ---- TabWindow -----------------------------------------------------------------------

void tab_window_init(py::object self, py::object tab_section, py::object viewable, py::object tab,
                     py::object outlet, py::kwargs kwargs) {
  // Overrides whatever the caller passed: the tab carries the title, so the window makes no header
  // of its own.
  kwargs["show_header"] = false;
  tbm::super_of(kMod, "TabWindow", self).attr("__init__")(**kwargs);
  self.attr("tab_section") = tab_section;
  self.attr("viewable") = viewable;
  self.attr("tab") = tab;
  self.attr("outlet") = outlet;
  py::list children;
  children.append(self);
  // The window becomes the only child of the tab's content box; anything the box held before is
  // dropped from it.
  outlet.attr("children") = children;
  // Comes last, so that the tab section receives a window whose viewable, tab and outlet are
  // already set.
  tab_section.attr("register_window")(self);
}

// The base show comes first, so an on_show callback runs before the tab is activated.
void tab_window_show(py::object self) {
  tbm::super_of(kMod, "TabWindow", self).attr("show")();
  self.attr("tab_section").attr("activate_tab")(self);
}

bool tab_window_is_visible(py::object self) {
  // Being shown is not enough, since the window may sit behind another tab. It must also be the
  // section's active window, compared by identity.
  return window_is_visible(self) && py::object(self.attr("tab_section").attr("active_window")).is(self);
}

void tab_window_set_title(py::object self, py::object title) {
  // The base method keeps the escaped text in _title; the tab below gets the title as the caller
  // gave it.
  tbm::super_of(kMod, "TabWindow", self).attr("set_title")(title);
  py::object tab = self.attr("tab");
  // A tab with its own set_title is left to do the update itself; for other tab objects the title
  // attribute is set.
  if (py::hasattr(tab, "set_title")) {
    tab.attr("set_title")(title);
  } else {
    tab.attr("title") = title;
  }
}

// ---- WindowToBeOverriden ---------------------------------------------------------------

void placeholder_error_modal(py::object self, py::object message_widget) {
  // message_widget is not shown, as there is no box to put it in; the log entry is the only trace
  // left here.
  tbm::import_attr("tabloom.helper.utils", "log_error")("exception", self,
                                                        "error raised before the viewable was rendered");
}

// ---- loader and error modal wrapper ----------------------------------------------------

// The variable name of the frame that the viewable works on, "" when it has none.
std::string frame_name_of(py::object viewable) {
  // Asks get_name_of_df first and turns to frame_keeper when that method is missing or returns
  // None. This runs while an error message is being put together, so an ordinary exception gives
  // an empty name instead of hiding the first error.
  try {
    py::object name = py::hasattr(viewable, "get_name_of_df") ? viewable.attr("get_name_of_df")() : py::object(py::none());
    if (name.is_none()) {
      py::object fk = py::getattr(viewable, "frame_keeper", py::none());
      if (!fk.is_none()) name = fk.attr("get_current_df_name")();
    }
    return name.is_none() ? std::string() : tbm::to_str(name);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return "";
  }
}

// Whether the label is a column of the viewable's frame.
bool is_column_of(py::object viewable, py::handle label) {
  // A viewable without get_df, or one whose get_df fails, lands in the catch below and counts as
  // not having the column.
  try {
    py::object df = viewable.attr("get_df")();
    return tbm::truthy(df.attr("columns").attr("__contains__")(label));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return false;
  }
}

// A name that people give data frames: df, data, frame, df2, sales_df, ...
bool looks_like_a_frame(const std::string& name) {
  // Matches parts of words without regard to case: Sales_DF matches through df, and metadata
  // through data. A loose match is enough, because the result only chooses which hint is shown.
  std::string lower;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which the bytes of non-ASCII names can be where char is signed.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* part : {"df", "data", "frame", "table"}) {
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

// The error of an unknown name in typed code (a formula, a condition, Python code), said in
// words: the name is neither a column nor a name of the notebook; a frame-like name is told the
// variable name of the interface's frame.
py::object unknown_name_widget(py::object viewable, py::object exc) {
  // Returns None when the exception carries no name as a string, for instance when code raised a
  // bare NameError itself. error_widget_for then goes on to its next kinds of message.
  py::object name = py::getattr(exc, "name", py::none());
  if (!PyUnicode_Check(name.ptr())) return py::none();
  std::string text = tbm::to_str(name);
  // The name comes from typed code and is placed in HTML, so each piece is escaped before it is
  // joined into the message.
  std::string shown = tbm::html_escape(text);
  std::string frame = frame_name_of(viewable);
  std::string frame_shown = tbm::html_escape(frame);
  std::string html;
  // Needs the frame's name as well, since the hint is built from it: for the column price in a
  // frame called sales it tells the user to write sales[...] with the name in quotes.
  if (is_column_of(viewable, name) && !frame.empty()) {
    html = "<b>" + shown + "</b> is a column of the dataframe, not a Python name.<br>Please write it as <code>" +
           frame_shown + "[" + tbm::html_escape(tbm::string_to_code(name)) + "]</code>";
  } else {
    html = "<b>" + shown + "</b> is neither a column of the dataframe nor a name in the notebook.";
    // If the user typed df and the frame is called sales, the hint is to write sales in place of
    // df. Without a known frame name, or for a name such as foo, the hint is about spelling and
    // quotes.
    if (!frame.empty() && looks_like_a_frame(text)) {
      html += "<br>The dataframe of this interface is called <b>" + frame_shown + "</b>: please write <code>" +
              frame_shown + "</code> in place of <code>" + shown + "</code>";
    } else {
      html += "<br>Please check the spelling, and put texts in quotes, e.g. <code>" +
              tbm::html_escape(tbm::string_to_code(name)) + "</code>";
    }
  }
  return tbm::import_attr("tabloom.helper.utils", "notification")(html, py::arg("type") = "error");
}

// Tries the most specific message first and stops at the first that fits: the viewable's own
// widget, an unknown name, a tabloom error, known exceptions in words, then the general frame.
// Moving a step changes which message wins.
py::object error_widget_for(py::object viewable, py::object exc, py::object trace) {
  py::object custom = py::none();
  try {
    // A viewable without this method raises AttributeError here, which is caught below and treated
    // like a None answer: the general messages take over.
    custom = viewable.attr("get_exception_message")(exc);
  } catch (py::error_already_set&) {
    custom = py::none();
  }
  if (!custom.is_none()) return custom;
  // An exact type test, so subclasses are left out. UnboundLocalError, for one, goes on to the
  // later steps.
  if (Py_TYPE(exc.ptr()) == reinterpret_cast<PyTypeObject*>(PyExc_NameError)) {
    py::object widget = unknown_name_widget(viewable, exc);
    if (!widget.is_none()) return widget;
  }
  py::object notification = tbm::import_attr("tabloom.helper.utils", "notification");
  if (PyObject_IsInstance(exc.ptr(), tbm::tabloom_error_class().ptr()) == 1) {
    return notification(exc.attr("message"), py::arg("type") = "error");
  }
  // what pandas and numpy raise on ordinary input, in words; the unknown framed in words too
  std::string words = tbm::exception_words(viewable, exc);
  // An empty string means that there is no ready wording for this exception, and the framed text
  // below is used.
  if (!words.empty()) return notification(words, py::arg("type") = "error");
  std::string html = tbm::framed_exception_words(viewable, exc);
  if (tbm::truthy(tbm::import_attr("tabloom._environment", "SHOW_RAW_EXCEPTIONS"))) {
    py::object lines = tbm::import_attr("traceback", "format_exception")(py::type::of(exc), exc, trace);
    // The traceback has to be escaped: it contains pieces such as <module>, which a browser would
    // otherwise take for a tag and not show.
    html += "<pre>" + tbm::html_escape(tbm::to_str(py::str("").attr("join")(lines))) + "</pre>";
  }
  return notification(html, py::arg("type") = "error");
}

// Skips an operation the outlet does not have, so an outlet without a loader still works. The
// outlet is read afresh on each call, so a method that gives its viewable a new outlet has the
// later calls go there.
void call_outlet(py::object viewable, const char* op) {
  py::object outlet = viewable.attr("outlet");
  if (py::hasattr(outlet, op)) outlet.attr(op)();
}

// Runs the decorated method between show_loader and hide_loader. On this path the caller gets None
// whether the method succeeds or fails; the method's own return value is dropped, so a method
// whose result is needed should not be decorated.
py::object wrapped_call(py::object self, py::args args, py::kwargs kwargs) {
  py::object fn = self.attr("__wrapped__");
  // Without arguments there is no viewable and so no outlet. The function is called plainly: its
  // result is returned and its exceptions reach the caller.
  if (py::len(args) == 0) return fn(*args, **kwargs);
  // wrapped_get binds the instance as first argument, so this is the object the method was called
  // on.
  py::object viewable = args[0];
  // the user waits for this: the warm-up starts no long step meanwhile, nor right after it
  py::object user_worked = tbm::import_attr("tabloom.helper.utils", "_user_worked");
  user_worked();
  call_outlet(viewable, "show_loader");
  try {
    fn(*args, **kwargs);
  } catch (py::error_already_set& e) {
    // KeyboardInterrupt and SystemExit are not turned into a modal. The loader is taken away
    // first, as it would otherwise stay on screen, and then they travel on.
    if (!e.matches(PyExc_Exception)) {
      call_outlet(viewable, "hide_loader");
      throw;
    }
    user_worked();
    py::object exc = e.value();
    // An exception without a traceback gives a null handle, which is turned into None before it is
    // passed to Python code.
    py::object trace = e.trace() ? py::reinterpret_borrow<py::object>(e.trace()) : py::object(py::none());
    try {
      // Hidden before the modal is made, so the indicator is gone even if building the message
      // fails.
      call_outlet(viewable, "hide_loader");
      tbm::import_attr("tabloom.helper.utils", "log_error")("exception", viewable, tbm::exception_message(exc));
      py::object widget = error_widget_for(viewable, exc, trace);
      py::object outlet = viewable.attr("outlet");
      if (py::hasattr(outlet, "show_error_modal")) outlet.attr("show_error_modal")(widget);
    } catch (py::error_already_set& inner) {
      // the modal itself failed: log it, never hand it to the widget callback
      tbm::import_attr("logging", "getLogger")("tabloom").attr("error")("error modal failed: %s",
                                                                          inner.value());
    }
    return py::none();
  }
  user_worked();
  call_outlet(viewable, "hide_loader");
  return py::none();
}

// Plain functions bind to their instance when read as an attribute; an object of this class does
// so only through this method. Without it, wrapped_call would not receive the viewable. Read on
// the class itself, the wrapper comes back unbound.
py::object wrapped_get(py::object self, py::object instance, py::object owner) {
  if (instance.is_none()) return self;
  return tbm::import_attr("types", "MethodType")(self, instance);
}

void wrapped_init(py::object self, py::object fn) {
  self.attr("__wrapped__") = fn;
  // Copied so that the wrapper presents itself like the method it wraps. Callables that lack one
  // of these, such as functools.partial objects with no __name__, are accepted and the attribute
  // is skipped.
  for (const char* name : {"__name__", "__qualname__", "__doc__"}) {
    if (py::hasattr(fn, name)) self.attr(name) = fn.attr(name);
  }
}

}  // namespace

PYBIND11_MODULE(panel_outlets, m) {
  m.doc() = "Outlets that viewables render into, and the loading-indicator / error-modal wrapper.";
  py::object vbox = tbm::ipywidget("VBox");

  // Gives the same notice as a failing decorated method would, but without logging or opening a
  // modal. The traceback is passed as None, so raw output has no stack lines.
  m.def("error_notice", [](py::object viewable, py::object exception) {
          return error_widget_for(viewable, exception, py::none());
        }, py::arg("viewable"), py::arg("exception"),
        "The notice that the error modal shows for the exception raised by the viewable.");
  m.def("close_widget_tree", [](py::object widget) { tbm::close_widget_tree(widget); }, py::arg("widget"),
        "Closes the widget and every widget among its children, recursively.");

  // Must be built before the classes below that take m.attr("Window") as their base. Assigning
  // header, loader_outlet or error_modal_outlet also rearranges the children; assigning
  // title_outlet or close_button only replaces the reference.
  tbm::PyClass("Window", {vbox})
      .doc("An outlet: a box with an optional header (title and close button), a loading "
           "indicator, an error modal and the content of the viewable it shows.")
      .def("__init__", &window_init, py::kw_only(), py::arg("show_header") = true,
           py::arg("css_classes") = py::none(), py::arg("on_show") = py::none(),
           py::arg("on_hide") = py::none())
      .def("show_view", &window_show_view, py::arg("viewable"), "The viewable becomes the view shown.")
      .def("push_view", &window_push_view, py::arg("viewable"), "The viewable goes on top of the views shown.")
      .def("does_display", &window_does_display, py::arg("viewable"), "True while the viewable is the view shown.")
      .def("show", &window_show)
      .def("hide", &window_hide)
      .def("close", &window_close, "Lets go of the views shown, then closes the window's widgets.")
      .def("is_visible", &window_is_visible)
      .def("set_content", &window_set_content, py::arg("widget"))
      .def("set_title", &window_set_title, py::arg("title"), "Shows the text (escaped) as the title.")
      .def("show_loader", &window_show_loader)
      .def("hide_loader", &window_hide_loader)
      .def("show_error_modal", &window_show_error_modal, py::arg("message_widget"))
      .def("hide_error_modal", &window_hide_error_modal)
      .property("header", &window_header,
                [](py::object self, py::object widget) { set_window_part(self, "_header", widget); },
                "The title and the close button (hidden when the window shows no header).")
      .property("title_outlet", &window_title_outlet,
                [](py::object self, py::object widget) { self.attr("_title_outlet") = widget; })
      .property("close_button", &window_close_button,
                [](py::object self, py::object widget) { self.attr("_close_button") = widget; })
      .property("loader_outlet", &window_loader_outlet,
                [](py::object self, py::object widget) { set_window_part(self, "_loader_outlet", widget); },
                "The loading indicator.")
      .property("error_modal_outlet", &window_error_modal_outlet,
                [](py::object self, py::object widget) { set_window_part(self, "_error_modal_outlet", widget); },
                "The box of the error modal.")
      .def("_on_close_click", [](py::object self, py::object) { self.attr("hide")(); }, py::arg("button"))
      .def("_on_error_modal_close_click", [](py::object self, py::object) { self.attr("hide_error_modal")(); },
           py::arg("button"))
      .build(m);

  tbm::PyClass("SideWindow", {m.attr("Window")})
      .doc("The side panel of the main window; hidden until a viewable is shown in it.")
      .def("__init__",
           [](py::object self, py::kwargs kwargs) {
             // A new list is filled so that the caller's own css_classes is not changed. Adding
             // the hidden class before the base constructor runs is what makes it put off the
             // header.
             py::list classes;
             if (kwargs.contains("css_classes") && !py::object(kwargs["css_classes"]).is_none()) {
               for (auto c : py::object(kwargs["css_classes"])) classes.append(c);
             } else {
               classes.append("tabloom-side-window");
             }
             classes.append("tabloom-hidden");  // hidden until a viewable is shown in it
             kwargs["css_classes"] = classes;
             tbm::super_of(kMod, "SideWindow", self).attr("__init__")(**kwargs);
             // Added again because a caller's css_classes may lack it; add_class ignores a class
             // that is already there.
             self.attr("add_class")("tabloom-side-window");
             self.attr("add_class")("tabloom-hidden");
             // Must follow the base constructor, which sets the flag to true; otherwise is_visible
             // would report a hidden panel as visible.
             self.attr("_is_shown") = false;
           })
      .build(m);

  tbm::PyClass("FullParentModal", {m.attr("Window")})
      .doc("An outlet over the whole interface; hidden until a viewable is shown in it.")
      .def("__init__",
           [](py::object self, py::kwargs kwargs) {
             // The caller's classes come in addition here: the modal's own class is appended in
             // either case, so no default is needed as in SideWindow.
             py::list classes;
             if (kwargs.contains("css_classes") && !py::object(kwargs["css_classes"]).is_none()) {
               for (auto c : py::object(kwargs["css_classes"])) classes.append(c);
             }
             classes.append("tabloom-full-parent-modal");
             classes.append("tabloom-hidden");  // hidden until a viewable is shown in it
             kwargs["css_classes"] = classes;
             tbm::super_of(kMod, "FullParentModal", self).attr("__init__")(**kwargs);
             self.attr("add_class")("tabloom-full-parent-modal");
             self.attr("add_class")("tabloom-hidden");
             // Corrects the true left by the base constructor, so that the flag agrees with the
             // hidden class.
             self.attr("_is_shown") = false;
           })
      .build(m);

  // tab_got_selected and df_did_change are handed straight on to the viewable, which must
  // therefore offer both methods.
  tbm::PyClass("TabWindow", {m.attr("Window")})
      .doc("The window of one tab: pairs the tab header widget `tab` with the content box `outlet`.")
      .def("__init__", &tab_window_init, py::arg("tab_section"), py::arg("viewable"), py::arg("tab"),
           py::arg("outlet"))
      .def("show", &tab_window_show, "Shows the window and selects its tab.")
      .def("is_visible", &tab_window_is_visible)
      .def("set_title", &tab_window_set_title, py::arg("title"))
      .def("tab_got_selected", [](py::object self) { self.attr("viewable").attr("tab_got_selected")(); })
      .def("df_did_change", [](py::object self) { self.attr("viewable").attr("df_did_change")(); })
      .build(m);

  // Not a widget, only an object with the outlet methods, so a viewable and the wrapper can call
  // its outlet before the first render without testing for one. Views given to it are not
  // remembered, and does_display stays false.
  tbm::PyClass("WindowToBeOverriden", {tbm::builtin("object")})
      .doc("The outlet of a viewable before its first render: shows nothing.")
      .def("show_view", [](py::object, py::object) {}, py::arg("viewable"))
      .def("push_view", [](py::object, py::object) {}, py::arg("viewable"))
      .def("does_display", [](py::object, py::object) { return false; }, py::arg("viewable"))
      .def("show", [](py::object) {})
      .def("hide", [](py::object) {})
      .def("is_visible", [](py::object) { return false; })
      .def("set_content", [](py::object, py::object) {}, py::arg("widget"))
      .def("set_title", [](py::object, py::object) {}, py::arg("title"))
      .def("show_loader", [](py::object) {})
      .def("hide_loader", [](py::object) {})
      .def("show_error_modal", &placeholder_error_modal, py::arg("message_widget"))
      .def("hide_error_modal", [](py::object) {})
      .build(m);

  tbm::PyClass("WindowWithLoaderAndErrorModal", {m.attr("Window")})
      .doc("A window shown with `display` that can show a loading indicator and an error modal.")
      .def("__init__",
           [](py::object self, py::kwargs kwargs) {
             // Only the default differs from Window: an explicit show_header from the caller is
             // kept.
             if (!kwargs.contains("show_header")) kwargs["show_header"] = false;
             tbm::super_of(kMod, "WindowWithLoaderAndErrorModal", self).attr("__init__")(**kwargs);
           })
      .build(m);

  // One instance stands for one decorated method and is shared by all viewables of the class. It
  // holds just the function, and the viewable arrives with each call, so no state of a single call
  // may be stored on it.
  tbm::PyClass("_LoaderAndErrorModalMethod", {tbm::builtin("object")})
      .doc("A method that shows a loading indicator in its viewable's outlet while it runs and "
           "an error modal instead of raising.")
      .def("__init__", &wrapped_init, py::arg("fn"))
      .def("__get__", &wrapped_get, py::arg("instance"), py::arg("owner") = py::none())
      .def("__call__", &wrapped_call)
      .build(m);

  // The wrapper class is looked up by name whenever a method is decorated, so this module must be
  // importable under kMod by then.
  m.def(
      "show_loader_and_maybe_error_modal",
      [](py::object fn) { return tbm::import_attr(kMod, "_LoaderAndErrorModalMethod")(fn); }, py::arg("fn"),
      "Decorates a method of a viewable: while it runs the viewable's outlet shows a loading "
      "indicator; an exception is shown in an error modal (the viewable's "
      "get_exception_message(exception), else the exception's text) and does not reach the caller.");
}
