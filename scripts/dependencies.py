"""Prints the runtime dependencies of pyproject.toml, one per line, for pip.

    python scripts/dependencies.py            the runtime dependencies
    python scripts/dependencies.py test       the dependencies of the `test` extra
    python scripts/dependencies.py --floor    the runtime dependencies, with pandas, numpy,
                                              plotly and ipywidgets at their lowest declared
                                              release series (pandas>=2.2 -> pandas==2.2.*)

Runs on every supported interpreter: Python 3.10 has no tomllib, so there the
[project] table's lists are read with a small reader of their own (they hold only
quoted strings).
"""
import ast
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
text = (root / "pyproject.toml").read_text()


def read_with_tomllib():
    import tomllib

    project = tomllib.loads(text)["project"]
    return project["dependencies"], project.get("optional-dependencies", {})


def table(name):
    match = re.search(r"^\[" + re.escape(name) + r"\]\s*$(.*?)(?=^\[|\Z)", text, re.M | re.S)
    if not match:
        sys.exit(f"dependencies.py: pyproject.toml has no [{name}] table")
    return match.group(1)


def string_list(body, key):
    match = re.search(r"^" + re.escape(key) + r"\s*=\s*(\[.*?\])", body, re.M | re.S)
    if not match:
        return None
    source = re.sub(r"#[^\n\"']*$", "", match.group(1), flags=re.M)
    try:
        values = ast.literal_eval(source)
    except (ValueError, SyntaxError) as error:
        sys.exit(f"dependencies.py: cannot read '{key}' of pyproject.toml: {error}")
    if not all(isinstance(value, str) for value in values):
        sys.exit(f"dependencies.py: '{key}' of pyproject.toml is not a list of strings")
    return values


def read_without_tomllib():
    dependencies = string_list(table("project"), "dependencies")
    if dependencies is None:
        sys.exit("dependencies.py: pyproject.toml's [project] table has no dependencies")
    extras_body = table("project.optional-dependencies")
    extras = {}
    for key in re.findall(r"^([A-Za-z0-9_-]+)\s*=", extras_body, re.M):
        extras[key] = string_list(extras_body, key)
    return dependencies, extras


try:
    dependencies, extras = read_with_tomllib()
except ModuleNotFoundError:
    dependencies, extras = read_without_tomllib()

# The libraries whose floor CI proves: their lowest declared release series.
FLOOR_PINNED = ("pandas", "numpy", "plotly", "ipywidgets")


def at_floor(requirement):
    match = re.fullmatch(r"([A-Za-z0-9_.-]+)\s*>=\s*([0-9]+(?:\.[0-9]+)?)(?:\.[0-9]+)*\s*(,.*)?", requirement)
    if not match or match.group(1).lower() not in FLOOR_PINNED:
        return requirement
    return f"{match.group(1)}=={match.group(2)}.*"


arguments = sys.argv[1:]
floor = "--floor" in arguments
wanted = [argument for argument in arguments if argument != "--floor"]
if floor:
    dependencies = [at_floor(requirement) for requirement in dependencies]
    missing = [name for name in FLOOR_PINNED if not any(r.startswith(name + "==") for r in dependencies)]
    if missing:
        sys.exit("dependencies.py: no floor ('>=X.Y') declared for " + ", ".join(missing))
if not wanted:
    print("\n".join(dependencies))
else:
    for extra in wanted:
        if extra not in extras:
            sys.exit(f"dependencies.py: pyproject.toml has no extra '{extra}'")
        print("\n".join(extras[extra]))
