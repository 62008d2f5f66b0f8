"""The predictive power heatmap's scores, against scikit-learn's trees on the same definition.

5,000 rows of 20 columns (numeric, integer, text, boolean, with missing values): the 400 scores
of `_scores_for_augurix_scores_heatmap_` over all 20 columns (goal: at most 1 s on this machine),
and the largest difference of any score from the same definition computed with scikit-learn's
decision trees, one-hot encoder and cross-validation (goal: <= 0.01; scikit-learn is a bench and
test dependency only).

    PYTHONPATH=build/dev/stage python bench/bench_scores.py
"""
import os
import time
import warnings

import numpy as np
import pandas as pd

# BENCH_QUICK=1 (make bench-quick): small sizes and few repeats, only to see that it runs to its end
QUICK = os.environ.get("BENCH_QUICK") == "1"
ROWS, REPEAT = (500, 1) if QUICK else (5000, 3)
# the pairs compared with scikit-learn (one of each kind of column, in quick mode: its cross-validation
# takes about 0.1 s a score)
COMPARED = ["num_a", "num_e", "int_a", "int_d", "txt_c", "txt_d", "bool_a"] if QUICK else None
SEED = 0


def frame():
    rng = np.random.default_rng(7)
    a = rng.normal(size=ROWS)
    b = rng.normal(size=ROWS)
    columns = {
        "num_a": a,
        "num_b": a * 1.5 + rng.normal(scale=0.5, size=ROWS),
        "num_c": np.sin(a * 3) + rng.normal(scale=0.2, size=ROWS),
        "num_d": b,
        "num_e": np.where(rng.random(ROWS) < 0.15, np.nan, b ** 2),
        "num_f": rng.exponential(size=ROWS),
        "int_a": rng.integers(0, 10, ROWS),
        "int_b": (a * 4).round().astype(int),
        "int_c": rng.integers(0, 1000, ROWS),
        "int_d": pd.array(np.where(rng.random(ROWS) < 0.1, None, rng.integers(0, 5, ROWS)), dtype="Int64"),
        "txt_a": rng.choice(list("abcdef"), ROWS),
        "txt_b": np.where(a > 0.5, "high", np.where(a < -0.5, "low", "mid")),
        "txt_c": np.where(rng.random(ROWS) < 0.1, None, rng.choice(["red", "green", "blue"], ROWS)),
        "txt_d": pd.Categorical(np.where(b > 0, "pos", "neg")),
        "txt_e": rng.choice([f"k{i}" for i in range(40)], ROWS),
        "bool_a": a > 0,
        "bool_b": rng.random(ROWS) < 0.3,
        "bool_c": b > 1,
        "num_g": a + b,
        "num_h": rng.normal(size=ROWS),
    }
    return pd.DataFrame(columns)


def reference_score(df, x, y, seed):
    from sklearn import preprocessing, tree
    from sklearn.metrics import f1_score, mean_absolute_error
    from sklearn.model_selection import cross_val_score
    from pandas.api.types import is_bool_dtype, is_numeric_dtype, is_object_dtype, is_string_dtype

    def text(s):
        return (is_bool_dtype(s) or is_object_dtype(s) or isinstance(s.dtype, pd.CategoricalDtype)
                or is_string_dtype(s))

    if x == y:
        return 1.0
    df = df[[x, y]].dropna()
    if len(df) > 5000:
        df = df.sample(5000, random_state=seed)
    if text(df[x]) and df[x].nunique() == len(df):
        return 0.0
    distinct = df[y].nunique()
    if distinct == 1 or (text(df[y]) and distinct == len(df)):
        return 0.0
    classification = text(df[y])
    if not classification and not is_numeric_dtype(df[y]):
        return 0.0
    if classification:
        truth = pd.Series(preprocessing.LabelEncoder().fit_transform(np.asarray(df[y])))
        most = truth.value_counts().index[0]
        baseline = max(f1_score(truth, [most] * len(truth), average="weighted"),
                       f1_score(truth, truth.sample(frac=1, random_state=seed), average="weighted"))
    else:
        values = df[y].astype(float)
        baseline = mean_absolute_error(values, [values.median()] * len(values))
    d = df.sample(frac=1, random_state=seed)
    if text(d[x]):
        features = preprocessing.OneHotEncoder().fit_transform(np.asarray(d[x]).reshape(-1, 1))
    else:
        features = d[x].to_numpy(dtype=float).reshape(-1, 1)
    if classification:
        target = preprocessing.LabelEncoder().fit_transform(np.asarray(d[y]))
        model, metric = tree.DecisionTreeClassifier(random_state=seed), "f1_weighted"
    else:
        target = d[y].to_numpy(dtype=float)
        model, metric = tree.DecisionTreeRegressor(random_state=seed), "neg_mean_absolute_error"
    model_score = abs(cross_val_score(model, features, target, cv=4, scoring=metric).mean())
    if classification:
        return max(0.0, (model_score - baseline) / (1 - baseline))
    return max(0.0, 1 - model_score / baseline)


def main():
    import tabloom.datascope.__modules__ as views
    from tabloom.config import set_option

    set_option("global.random_seed", SEED)
    df = frame()
    chosen = list(df.columns)
    views._scores_for_augurix_scores_heatmap_(df.head(50), df_column_indices=chosen)  # warm up
    times, cpu = [], []
    for _ in range(REPEAT):
        start, start_cpu = time.perf_counter(), time.process_time()
        scores = views._scores_for_augurix_scores_heatmap_(df, df_column_indices=chosen)
        times.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
    best = min(times)
    print(f"{len(chosen) ** 2} heatmap scores on {ROWS:,} rows x {len(chosen)} columns: "
          f"{best * 1000:.0f} ms best of {REPEAT} (goal <= 1000 ms), ratio to goal {best:.2f}")
    print(f"processor time of all threads: {min(cpu) * 1000:.0f} ms; load average {os.getloadavg()[0]:.1f} "
          f"on {os.cpu_count()} cores")

    try:
        import sklearn  # noqa: F401
    except ImportError:
        print("scikit-learn is not installed: no comparison")
        return
    warnings.simplefilter("ignore")
    start = time.perf_counter()
    worst, where = 0.0, None
    compared = 0
    for row in scores:
        for record in row["scores"]:
            if COMPARED is not None and not {record["feature"], row["target"]} <= set(COMPARED):
                continue
            compared += 1
            ours = record["score"]
            theirs = reference_score(df, record["feature"], row["target"], SEED)
            difference = abs((ours if ours is not None else 0.0) - theirs)
            if difference > worst:
                worst, where = difference, (record["feature"], row["target"])
    elapsed = time.perf_counter() - start
    print(f"scikit-learn on the same definition ({compared} scores): {elapsed * 1000:.0f} ms, "
          f"ratio ours / scikit-learn {best / elapsed * compared / len(chosen) ** 2:.3f}")
    print(f"largest difference of a score: {worst:.2e} (goal <= 0.01){'' if where is None else f' at {where}'}")


if __name__ == "__main__":
    main()
