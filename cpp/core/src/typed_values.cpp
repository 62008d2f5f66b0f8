// Typed values read as the values of a column: numbers, truth values, time spans and moments.
#include "tbm/typed_values.h"

#include "tbm/code_text.h"
#include "tbm/imports.h"
#include "tbm/objects.h"

namespace tbm {
namespace {

py::object stripped(py::handle text) { return py::str(text).attr("strip")(); }

void say(std::string* why, const std::string& words) {
  // Callers that need no reason may pass null.
  if (why) *why = words;
}

// Python's int(text) or float(text), or None.
py::object parse(const char* type, py::handle text) {
  try {
    return builtin(type)(text);
  } catch (py::error_already_set& e) {
    // These two errors mean that the text is no such number; any other Python error goes on to the
    // caller.
    if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_OverflowError)) throw;
    return py::none();
  }
}

// The unit of a column's date or duration type ("ns", "us", ...), or "" for another type.
std::string unit_of(py::handle dtype) {
  // An empty result tells fitting_unit that there is no unit to check against.
  if (dtype.is_none()) return "";
  py::object unit = py::getattr(dtype, "unit", py::none());
  if (unit.is_none()) {
    try {
      // numpy's plain dtypes have no unit attribute; datetime_data returns a tuple that starts
      // with the unit, and raises TypeError for a dtype that is neither date nor duration.
      unit = import_attr("numpy", "datetime_data")(dtype)[py::int_(0)];
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError)) throw;
      return "";
    }
  }
  return py::str(unit).cast<std::string>();
}

// The value when the column's unit holds it exactly, else None with the reason.
py::object fitting_unit(py::object value, py::handle dtype, const char* what, std::string* why) {
  std::string unit = unit_of(dtype);
  if (unit.empty()) return value;
  // as_unit rounds without an error, so comparing with the original reveals a loss: 1.5 seconds in
  // "s" becomes whole seconds and no longer equals the value. On success the value is returned in
  // its own unit, not the converted one.
  if (value.attr("as_unit")(unit).equal(value)) return value;
  say(why, std::string("the column keeps ") + what + " in whole units of " + html_escape(unit) +
               ", and this one is finer; please round it");
  return py::none();
}

// Tested by identity because NaT does not compare equal even to itself.
bool is_nat(py::handle value) { return value.is(import_attr("pandas", "NaT")); }

}  // namespace

py::object typed_number(py::handle text) {
  py::object s = stripped(text);
  // int goes first so that long whole numbers stay exact: 9007199254740993 would lose its last
  // digit as a float. Text such as "1e3" fails here and becomes 1000.0 below.
  py::object whole = parse("int", s);
  if (!whole.is_none()) return whole;
  return parse("float", s);
}

// Ignores case and outer blanks, so " TRUE " is true; anything else, such as "1" or "yes", gives
// None.
py::object typed_truth(py::handle text) {
  std::string lowered = stripped(text).attr("lower")().cast<std::string>();
  if (lowered == "true") return py::bool_(true);
  if (lowered == "false") return py::bool_(false);
  return py::none();
}

py::object typed_time_span(py::handle text, std::string* why, py::handle dtype) {
  const std::string examples = "e.g. <b>1 days</b>, <b>2 hours</b> or <b>00:30:00</b>";
  py::object s = stripped(text);
  // Has to come before the parse, as pandas would accept "5" and return five nanoseconds instead
  // of failing.
  if (!typed_number(s).is_none()) {
    say(why, "a number alone has no unit (pandas would count nanoseconds); please type it with its unit, " +
                 examples);
    return py::none();
  }
  py::object span;
  try {
    span = import_attr("pandas", "Timedelta")(s);
  } catch (py::error_already_set& e) {
    // Parse failures of whatever kind become None, but KeyboardInterrupt and SystemExit do not
    // derive from Exception and pass through.
    if (!e.matches(PyExc_Exception)) throw;
    span = py::none();
  }
  // The text "NaT" parses without an error yet gives no span, so it is turned away with the same
  // words as unreadable text.
  if (span.is_none() || is_nat(span)) {
    say(why, "please type a time span, " + examples);
    return py::none();
  }
  return fitting_unit(span, dtype, "time spans", why);
}

py::object typed_moment(py::handle text, std::string* why, py::handle dtype) {
  const std::string examples = "e.g. <b>2024-01-31</b> or <b>2024-01-31 08:30</b>";
  py::object s = stripped(text);
  std::string raw = s.cast<std::string>();
  bool digits = !raw.empty() && raw.find_first_not_of("0123456789") == std::string::npos;
  // Digits alone pass only as a year ("2024") or a compact date ("20240131"). "202401", "2024.5"
  // and "-2024" are refused, while "2024-01-31" is not a number and goes on to the parse.
  if (!typed_number(s).is_none() && !(digits && (raw.size() == 4 || raw.size() == 8))) {
    say(why, "a number alone is no date (pandas would read it as a year); please type a date, " + examples);
    return py::none();
  }
  py::object stamp;
  try {
    stamp = import_attr("pandas", "Timestamp")(s);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    stamp = py::none();
  }
  if (stamp.is_none() || is_nat(stamp)) {
    say(why, "please type a date, " + examples);
    return py::none();
  }
  return fitting_unit(stamp, dtype, "dates", why);
}

}  // namespace tbm
