"""Prints the runtime dependencies of pyproject.toml, one per line, for pip."""
import pathlib
import tomllib

root = pathlib.Path(__file__).resolve().parent.parent
project = tomllib.loads((root / "pyproject.toml").read_text())["project"]
print("\n".join(project["dependencies"]))
