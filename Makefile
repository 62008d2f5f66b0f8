# Developer and CI entry points.
#   PYTHON  the interpreter of the environment (any of 3.10 to 3.13); VENV, the environment, is
#           .venv for the default python3 and .venv-<version> for another one (make check
#           PYTHON=python3.10 tests in .venv-3.10). VENV may point at an existing environment.
#   FLOOR=1 pandas, numpy, plotly and ipywidgets at their lowest declared release series.
ifeq ($(origin PYTHON),undefined)
PYTHON := python3
VENV ?= .venv
else
PYTHON_VERSION := $(shell $(PYTHON) -c 'import sys; print("%d.%d" % sys.version_info[:2])')
ifeq ($(PYTHON_VERSION),)
$(error PYTHON=$(PYTHON) does not run)
endif
VENV ?= .venv-$(PYTHON_VERSION)
endif
FLOOR ?=
PY := $(VENV)/bin/python
BUILD ?= build/dev
STAGE := $(BUILD)/stage
JOBS ?= $(shell nproc)
FLOOR_PYTHON ?= python3.10
FLOOR_VENV ?= .venv-floor

.PHONY: venv js dev install install-modules test test-kernel test-browser run demo check check-floor bench bench-quick clean

$(PY):
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install -q --upgrade pip

# Python dependencies (pyproject.toml's runtime ones and its test extra), build tools.
# The lists are written to a file first, so that a failure of the script stops make.
define install_dependencies
	$(PY) -m pip install -q "scikit-build-core>=0.10,<2" "pybind11>=3.0,<4" ninja
	$(PY) scripts/dependencies.py $(if $(FLOOR),--floor) > $(VENV)/tabloom-requirements.txt
	$(PY) scripts/dependencies.py test >> $(VENV)/tabloom-requirements.txt
	$(PY) -m pip install -q -r $(VENV)/tabloom-requirements.txt
	@$(PY) -c 'import sys, pandas, numpy, plotly, ipywidgets; print("environment: Python %d.%d.%d" % sys.version_info[:3], "pandas", pandas.__version__, "numpy", numpy.__version__, "plotly", plotly.__version__, "ipywidgets", ipywidgets.__version__)'
endef

venv: $(PY)
	$(install_dependencies)

# The environment's jupyter (installed last, with jupyterlab) stands for the whole environment:
# the targets that need it make the environment when it is missing and leave an existing one
# alone (an order-only prerequisite: only whether it exists counts).
JUPYTER := $(VENV)/bin/jupyter
$(JUPYTER): | $(PY)
	$(install_dependencies)

# The browser-side module "tabloom" (js/labextension).
js: | $(JUPYTER)
	PY=$(abspath $(PY)) bash scripts/build_js.sh

# Developer build: modules and package files staged in $(STAGE); run with PYTHONPATH=$(STAGE).
dev:
	cmake -S . -B $(BUILD) -G Ninja -DPython_EXECUTABLE=$(abspath $(PY)) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Builds the wheel and installs it into the environment: `install` with the browser-side
# module (built first), `install-modules` with the extension modules alone (the kernel suite
# needs no front end). One build folder per interpreter, so environments never share objects.
define build_wheel
	@start=$$(date +%s); \
	$(PY) -m pip install -q --no-build-isolation --no-deps $(1) -Cbuild-dir=build/wheel/{wheel_tag} . && \
	echo "build: extension modules and wheel built in $$(( $$(date +%s) - start )) s"
endef

install: js | $(JUPYTER)
	$(call build_wheel,-Ccmake.define.TABLOOM_REQUIRE_LABEXTENSION=ON)

install-modules: | $(JUPYTER)
	$(call build_wheel,-Ccmake.define.TABLOOM_WITH_LABEXTENSION=OFF)

test-kernel:
	$(PY) -m pytest -q -p no:cacheprovider tests

test-browser:
	bash scripts/browser_tests.sh $(PY)

test: test-kernel test-browser

run:
	$(VENV)/bin/jupyter lab examples/tour.ipynb

# The README's two commands.
demo: venv install run
check: venv install test

# The kernel suite at the declared floor: Python 3.10 (FLOOR_PYTHON) with pandas 2.2, numpy
# 1.26, and the lowest plotly and ipywidgets the package declares, in FLOOR_VENV.
check-floor:
	$(MAKE) PYTHON="$(FLOOR_PYTHON)" VENV="$(FLOOR_VENV)" FLOOR=1 venv install-modules test-kernel

# Every benchmark of bench/ (the page ones drive a real JupyterLab of $(VENV)), with their
# figures and goals; the failed ones are named at the end. BENCHMARKS="bench/a.py ..." runs
# some of them. Run with the package installed in the environment, or for a developer build
# with PYTHONPATH=$(STAGE) TABLOOM_DEV_STAGE=$(abspath $(STAGE)) (and js/labextension built).
BENCHMARKS ?=
bench:
	@bash scripts/benchmarks.sh $(PY) $(BENCHMARKS)

# The same benchmarks at small sizes (seconds each; a page one, with its JupyterLab, under a
# minute; about nine minutes in all): that every one still runs to its end
# (their figures mean nothing at these sizes; no goal is checked).
bench-quick:
	@BENCH_QUICK=1 bash scripts/benchmarks.sh $(PY) $(BENCHMARKS)

clean:
	rm -rf build js/labextension js/lib
