"""Search and option loading of the dropdowns with many options.

Prints the time of one search over 90,000 options (the view's remote search) and of loading the
options, and the ratio against a plain Python scan of the labels.
Run: PYTHONPATH=build/dev/stage python bench/bench_selectize_search.py
"""
import os
import time

from tabloom.widgets import Multiselect

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
N, REPEAT = (9_000, 2) if QUICK else (90_000, 20)


def best_of(fn, repeat=REPEAT):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    options = [(f"Column label {i}", i) for i in range(N)]
    start = time.perf_counter()
    widget = Multiselect(options=options)
    load = time.perf_counter() - start
    widget.send = lambda content, buffers=None: None

    def search():
        widget._handle_message_from_js(widget, {"type": "search", "query": "LABEL 8999", "request_id": 1})

    lowered = [label.lower() for label, _ in options]

    def python_scan():
        found = []
        for i, label in enumerate(lowered):
            if "label 8999" in label:
                found.append(i)
                if len(found) == 100:
                    break
        return found

    ours, plain = best_of(search), best_of(python_scan)
    print(f"options loaded: {N:,} in {load * 1000:.1f} ms")
    print(f"search over {N:,} options: {ours * 1000:.2f} ms (goal: well under 50 ms)")
    print(f"plain Python scan of the lower-cased labels: {plain * 1000:.2f} ms; ratio ours/plain = {ours / plain:.2f}")


if __name__ == "__main__":
    main()
