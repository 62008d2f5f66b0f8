# Developer and CI entry points. VENV may point at an existing environment.
VENV ?= .venv
PY := $(VENV)/bin/python
BUILD ?= build/dev
STAGE := $(BUILD)/stage
JOBS ?= $(shell nproc)

.PHONY: venv js dev install test test-kernel test-browser run demo check bench bench-quick clean

$(PY):
	python3 -m venv $(VENV)
	$(PY) -m pip install -q --upgrade pip

# Python dependencies, build tools and the test tools.
define install_dependencies
	$(PY) -m pip install -q "scikit-build-core>=0.10,<2" "pybind11>=3.0,<4" ninja
	$(PY) -m pip install -q $$($(PY) scripts/dependencies.py) "jupyterlab>=4.2,<5" "notebook>=7,<8" "pytest>=8" "scikit-learn>=1.4"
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

# Builds the wheel (with the browser-side module) and installs it into the environment.
install: js | $(JUPYTER)
	@start=$$(date +%s); \
	$(PY) -m pip install -q --no-build-isolation --no-deps \
	  -Ccmake.define.TABLOOM_REQUIRE_LABEXTENSION=ON -Cbuild-dir=build/wheel . && \
	echo "build: extension modules and wheel built in $$(( $$(date +%s) - start )) s"

test-kernel:
	$(PY) -m pytest -q tests

test-browser:
	bash scripts/browser_tests.sh $(PY)

test: test-kernel test-browser

run:
	$(VENV)/bin/jupyter lab examples/tour.ipynb

# The README's two commands.
demo: venv install run
check: venv install test

# Every benchmark of bench/ (the page ones drive a real JupyterLab of $(VENV)), with their
# figures and goals; the failed ones are named at the end. BENCHMARKS="bench/a.py ..." runs
# some of them. Run with the package installed in the environment, or for a developer build
# with PYTHONPATH=$(STAGE) TABLOOM_DEV_STAGE=$(abspath $(STAGE)) (and js/labextension built).
BENCHMARKS ?=
bench:
	@bash scripts/benchmarks.sh $(PY) $(BENCHMARKS)

# The same benchmarks at small sizes (seconds each; a page one, with its JupyterLab, under a
# minute; about four minutes in all): that every one still runs to its end
# (their figures mean nothing at these sizes; no goal is checked).
bench-quick:
	@BENCH_QUICK=1 bash scripts/benchmarks.sh $(PY) $(BENCHMARKS)

clean:
	rm -rf build js/labextension js/lib
