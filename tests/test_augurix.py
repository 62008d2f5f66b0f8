"""The score library augurix: cases, figures worked by hand, sampling, call forms, errors."""
import threading
import time
import warnings

import numpy as np
import pandas as pd
import pytest

import augurix

SEED = 123


def shuffled(n, seed=SEED):
    """The row order of the folds: df.sample(frac=1, random_state=seed)."""
    return np.random.RandomState(seed).permutation(n)


def weighted_f1(truth, predicted):
    truth, predicted = list(truth), list(predicted)
    total = 0.0
    for label in sorted(set(truth)):
        tp = sum(t == p == label for t, p in zip(truth, predicted))
        fp = sum(p == label != t for t, p in zip(truth, predicted))
        fn = sum(t == label != p for t, p in zip(truth, predicted))
        f1 = 2 * tp / (2 * tp + fp + fn) if tp + fp + fn else 0.0
        total += truth.count(label) * f1
    return total / len(truth)


def test_result_keys_and_call_forms():
    df = pd.DataFrame({"x": [1, 2, 3, 4, 5, 6, 7, 8] * 3, "y": [1.0, 2, 3, 4, 5, 6, 7, 8] * 3})
    positional = augurix.score(df, "x", "y")
    assert list(positional) == ["x", "y", "augurix", "case", "is_valid_score", "metric", "baseline_score", "model_score"]
    assert positional == augurix.score(df=df, x="x", y="y", random_seed=SEED, catch_errors=True)
    assert positional["case"] == "regression" and positional["metric"] == "mean absolute error"
    assert positional["augurix"] == pytest.approx(1.0)
    assert augurix.score(df, "y", "x", invalid_score=0, random_seed=7, catch_errors=True)["is_valid_score"]


CASES = [
    # (frame, x, y, case, valid, augurix)
    (pd.DataFrame({"a": [1, 2, 3]}), "a", "a", "predict_itself", True, 1.0),
    (pd.DataFrame({"x": list("abcdef"), "y": [1, 2, 1, 2, 1, 2]}), "x", "y", "feature_is_id", True, 0.0),
    (pd.DataFrame({"x": [1, 2, 3, 4], "y": ["k"] * 4}), "x", "y", "target_is_constant", True, 0.0),
    (pd.DataFrame({"x": [1, 1, 2, 2], "y": list("abcd")}), "x", "y", "target_is_id", True, 0.0),
    (pd.DataFrame({"x": [1, 2] * 6, "y": ["u", "v"] * 6}), "x", "y", "classification", True, 1.0),
    (pd.DataFrame({"x": [1, 2] * 6, "y": [True, False] * 6}), "x", "y", "classification", True, 1.0),
    (pd.DataFrame({"x": [1, 2] * 6, "y": pd.Categorical(["u", "v"] * 6)}), "x", "y", "classification", True, 1.0),
    (pd.DataFrame({"x": ["p", "q"] * 6, "y": [1.5, 9.0] * 6}), "x", "y", "regression", True, 1.0),
    (pd.DataFrame({"x": [1, 2] * 3, "y": pd.date_range("2024-01-01", periods=6)}), "x", "y", "target_is_datetime", False, 0),
    (pd.DataFrame({"x": [1, 2] * 3, "y": pd.to_timedelta([1, 2, 3, 4, 5, 6], unit="s")}), "x", "y", "target_is_datetime",
     False, 0),
    # a target of dates is refused whatever the feature, an ID column too
    (pd.DataFrame({"x": list("abcdef"), "y": pd.date_range("2024-01-01", periods=6)}), "x", "y", "target_is_datetime",
     False, 0),
    (pd.DataFrame({"x": [1, 2] * 3, "y": pd.period_range("2024-01", periods=6, freq="M")}), "x", "y",
     "target_data_type_not_supported", False, 0),
    (pd.DataFrame({"x": [1.0, np.nan], "y": [np.nan, 2.0]}), "x", "y", "empty_dataframe_after_dropping_na", False, 0),
    # fewer rows than folds, a datetime feature: the computation fails
    (pd.DataFrame({"x": [1, 2, 3], "y": [1.0, 2.0, 4.0]}), "x", "y", "unknown_error", False, 0),
    (pd.DataFrame({"x": pd.date_range("2024-01-01", periods=8), "y": [1.0, 2.0] * 4}), "x", "y", "unknown_error", False, 0),
]


@pytest.mark.parametrize("df, x, y, case, valid, score", CASES)
def test_cases(df, x, y, case, valid, score):
    result = augurix.score(df, x, y)
    assert (result["case"], result["is_valid_score"]) == (case, valid)
    assert result["augurix"] == pytest.approx(score)
    if not valid:
        assert (result["metric"], result["baseline_score"], result["model_score"]) == (None, None, None)
        assert augurix.score(df, x, y, invalid_score=-1)["augurix"] == -1


def test_failures_raise_without_catch_errors():
    df = pd.DataFrame({"x": [1, 2, 3], "y": [1.0, 2.0, 4.0]})
    with pytest.raises(ValueError, match="folds"):
        augurix.score(df, "x", "y", catch_errors=False)


@pytest.mark.parametrize("call, error", [
    (lambda: augurix.score([1, 2], "x", "y"), TypeError),
    (lambda: augurix.score(pd.DataFrame({"x": [1]}), "x", "nope"), ValueError),
    (lambda: augurix.score(pd.DataFrame({"x": [1]}), "x", "x", sample=0), ValueError),
    (lambda: augurix.score(pd.DataFrame({"x": [1]}), "x", "x", cross_validation=1), ValueError),
])
def test_bad_arguments_raise_even_when_catching_errors(call, error):
    with pytest.raises(error):
        call()


def test_regression_baseline_is_the_median_and_the_model_the_category_means():
    # y of the category b has a median unlike its mean; the baseline predicts the median of y
    y = [1.0, 1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 10.0]
    df = pd.DataFrame({"x": list("aaaabbbb"), "y": y})
    result = augurix.score(df, "x", "y")
    assert result["baseline_score"] == pytest.approx(np.mean(np.abs(np.array(y) - 1.5)))  # 1.5, the mean gives 1.875
    # 4 contiguous folds of the shuffled rows; each test row predicted by its category's training mean
    order = shuffled(8)
    errors = []
    for fold in np.array_split(order, 4):
        train = [i for i in order if i not in fold]
        for i in fold:
            same = [y[j] for j in train if df.x[j] == df.x[i]]
            errors.append(abs(y[i] - np.mean(same)))
    fold_means = [np.mean(errors[k:k + 2]) for k in range(0, 8, 2)]
    assert result["model_score"] == pytest.approx(np.mean(fold_means))
    assert result["augurix"] == pytest.approx(max(0.0, 1 - np.mean(fold_means) / 1.5))


def test_numeric_feature_thresholds_lie_midway():
    # training values 0 and 10 predict 0 and 100; a test row at 4 lies left of the threshold 5
    df = pd.DataFrame({"x": [0.0] * 6 + [10.0] * 6 + [4.0, 6.0], "y": [0.0] * 6 + [100.0] * 6 + [0.0, 100.0]})
    result = augurix.score(df, "x", "y", cross_validation=2)
    order = list(shuffled(14))
    # both odd rows are predicted right when each sits in a fold whose training rows hold 0 and 10
    for fold in np.array_split(order, 2):
        train = set(order) - set(fold)
        assert {0.0, 10.0} <= {df.x[i] for i in train}
    assert result["model_score"] == pytest.approx(0.0)
    assert result["augurix"] == pytest.approx(1.0)


@pytest.mark.parametrize("kind", ["regression", "classification"])
def test_a_category_unseen_in_a_fold_takes_the_value_of_the_categories_never_split_off(kind):
    # z occurs once: in its fold the training rows lack it; it falls with b and c, which agree
    x = ["a"] * 4 + ["b"] * 4 + ["c"] * 4 + ["z"]
    y = [0] * 4 + [10] * 9 if kind == "regression" else ["no"] * 4 + ["yes"] * 9
    df = pd.DataFrame({"x": x, "y": y})
    result = augurix.score(df, "x", "y", random_seed=5)
    assert result["case"] == kind
    assert result["augurix"] == pytest.approx(1.0)
    # a model that predicted an unseen value otherwise (the mean, the first category) would miss z
    wrong = pd.DataFrame({"x": x, "y": y[:-1] + ([0] if kind == "regression" else ["no"])})
    assert augurix.score(wrong, "x", "y", random_seed=5)["augurix"] < 1.0


def test_classification_baselines():
    # most frequent class: 6 of 8 rows give (6/8) * 2*6/(6+8)
    y = ["a"] * 6 + ["b"] * 2
    df = pd.DataFrame({"x": [1, 2, 3, 4, 5, 6, 7, 8], "y": y})
    result = augurix.score(df, "x", "y")
    most_frequent = 6 / 8 * (12 / 14)
    against_shuffled = weighted_f1(y, [y[i] for i in shuffled(8)])
    assert result["metric"] == "weighted F1"
    assert result["baseline_score"] == pytest.approx(max(most_frequent, against_shuffled))
    # five balanced classes: y against y shuffled beats the most frequent class (0.2 * 2*0.2/1.2)
    y = list("abcde") * 4
    shuffled_y = [y[i] for i in shuffled(20)]
    assert weighted_f1(y, shuffled_y) > 0.2 * (0.4 / 1.2)
    result = augurix.score(pd.DataFrame({"x": range(20), "y": y}), "x", "y")
    assert result["baseline_score"] == pytest.approx(weighted_f1(y, shuffled_y))


def test_stratified_folds_keep_each_class_in_every_fold():
    # a perfect feature scores 1 only when every fold's training rows hold every class
    df = pd.DataFrame({"x": [0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1], "y": ["r"] * 4 + ["s"] * 8})
    result = augurix.score(df, "x", "y")
    assert result["model_score"] == pytest.approx(1.0)
    assert result["augurix"] == pytest.approx(1.0)


def test_leaf_ties_predict_the_first_class_in_sorted_order():
    # x=1 holds one "b" and one "a": the leaf predicts "a"; with 2 folds the figures stay small
    df = pd.DataFrame({"x": [1, 1] * 4, "y": ["b", "a"] * 4})
    result = augurix.score(df, "x", "y", cross_validation=2)
    # stratified folds of 2 "a" and 2 "b": every prediction is "a", F1 2/3 for "a", 0 for "b"
    assert result["model_score"] == pytest.approx(0.5 * (2 * 0.5 / 1.5))


def test_rows_missing_either_column_are_dropped_then_above_the_sample_size_sampled():
    rng = np.random.default_rng(1)
    n = 6200
    df = pd.DataFrame({"x": rng.normal(size=n), "y": rng.normal(size=n), "t": rng.choice(list("pqr"), n)})
    df.loc[rng.choice(n, 300, replace=False), "x"] = np.nan
    expected_rows = df[["x", "y"]].dropna().sample(5000, random_state=SEED)
    assert augurix.score(df, "x", "y") == augurix.score(expected_rows, "x", "y", sample=None)
    assert augurix.score(df, "x", "y") != augurix.score(df, "x", "y", sample=None)
    # a frame of exactly the sample size is used whole
    small = df.dropna().head(5000)
    assert augurix.score(small, "x", "t") == augurix.score(small, "x", "t", sample=None)


# seeds drawn by the library itself (0 to 2**32 - 1) and seeds it hands to numpy
@pytest.mark.parametrize("seed", [0, SEED, 2**32 - 1, np.int64(7), np.array([1, 2])])
def test_the_sample_is_the_rows_that_df_sample_draws_with_the_seed(seed):
    rng = np.random.default_rng(3)
    n = 2300
    df = pd.DataFrame({"x": rng.normal(size=n), "y": rng.normal(size=n), "t": rng.choice(list("pqr"), n)})
    df.loc[rng.choice(n, 200, replace=False), "y"] = np.nan
    for x, y in [("x", "y"), ("x", "t")]:
        rows = df[[x, y]].dropna().sample(700, random_state=seed)
        assert augurix.score(df, x, y, sample=700, random_seed=seed) == augurix.score(
            rows, x, y, sample=None, random_seed=seed), (x, y)


@pytest.mark.parametrize("column, dtype, value", [("x", "float64", np.inf), ("y", "float64", -np.inf),
                                                  ("x", "Float64", -np.inf), ("y", "Float64", np.inf)])
def test_a_row_holding_an_infinity_is_left_out_on_both_sides(column, dtype, value):
    finite = pd.DataFrame({"x": [1.0, 2.0] * 6, "y": [1.0, 7.0, 1.0, 7.5] * 3}, dtype=dtype)
    df = pd.concat([finite, pd.DataFrame({"x": [3.0], "y": [4.0]}, dtype=dtype)], ignore_index=True)
    df.loc[12, column] = value
    result = augurix.score(df, "x", "y")
    assert result["is_valid_score"] and result["case"] == "regression"
    assert result == augurix.score(finite, "x", "y")


def test_seeded_and_never_missing():
    rng = np.random.default_rng(2)
    df = pd.DataFrame({"x": rng.normal(size=300), "y": rng.choice(["u", "v", "w"], 300)})
    assert augurix.score(df, "x", "y", random_seed=4) == augurix.score(df, "x", "y", random_seed=4)
    for x, y in [("x", "y"), ("y", "x")]:
        value = augurix.score(df, x, y)["augurix"]
        assert 0.0 <= value <= 1.0 and not np.isnan(value)


def test_labels_of_any_kind():
    df = pd.DataFrame({3: [1, 2] * 8, ("a", "b"): [1.0, 5.0] * 8})
    result = augurix.score(df, 3, ("a", "b"))
    assert (result["x"], result["y"], result["augurix"]) == (3, ("a", "b"), pytest.approx(1.0))


def test_the_computation_releases_the_interpreter():
    rng = np.random.default_rng(3)
    df = pd.DataFrame({"x": rng.normal(size=5000), "y": rng.normal(size=5000)})
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0)

    thread = threading.Thread(target=tick)
    thread.start()
    try:
        for _ in range(5):
            augurix.score(df, "x", "y")
    finally:
        stop.set()
        thread.join()
    assert ticks


# ---- against scikit-learn's trees on the same definition ------------------------------------------------------


def reference(df, x, y, sample=5000, folds=4, seed=SEED):
    from sklearn import preprocessing, tree
    from sklearn.metrics import f1_score, mean_absolute_error
    from sklearn.model_selection import cross_val_score

    df = df[[x, y]].dropna()
    if len(df) > sample:
        df = df.sample(sample, random_state=seed)
    text = lambda s: s.dtype == object or s.dtype == bool or isinstance(s.dtype, pd.CategoricalDtype) or pd.api.types.is_string_dtype(s)
    classification = text(df[y])
    if classification:
        truth = pd.Series(preprocessing.LabelEncoder().fit_transform(df[y]))
        most = truth.value_counts().index[0]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", UserWarning)
            baseline = max(f1_score(truth, [most] * len(truth), average="weighted"),
                           f1_score(truth, truth.sample(frac=1, random_state=seed), average="weighted"))
    else:
        baseline = mean_absolute_error(df[y], [df[y].median()] * len(df))
    d = df.sample(frac=1, random_state=seed)
    if text(d[x]):
        features = preprocessing.OneHotEncoder().fit_transform(np.asarray(d[x]).reshape(-1, 1))
    else:
        features = d[x].to_numpy().reshape(-1, 1)
    if classification:
        target = preprocessing.LabelEncoder().fit_transform(d[y])
        model, metric = tree.DecisionTreeClassifier(random_state=seed), "f1_weighted"
    else:
        target = d[y].to_numpy()
        model, metric = tree.DecisionTreeRegressor(random_state=seed), "neg_mean_absolute_error"
    with warnings.catch_warnings():
        # scikit-learn's own remarks on a target of many small classes: the reference's, not ours
        warnings.simplefilter("ignore", UserWarning)
        model_score = abs(cross_val_score(model, features, target, cv=folds, scoring=metric).mean())
    if classification:
        return max(0.0, (model_score - baseline) / (1 - baseline))
    return max(0.0, 1 - model_score / baseline)


def test_agrees_with_scikit_learn():
    pytest.importorskip("sklearn")
    rng = np.random.default_rng(0)
    n = 1500
    a = rng.normal(size=n)
    df = pd.DataFrame({
        "a": a, "b": a * 2 + rng.normal(size=n), "i": rng.integers(0, 30, n), "t": rng.choice(list("abcdefg"), n),
        "u": np.where(a > 0.4, "hi", "lo"), "bo": a > 0.1, "m": np.where(rng.random(n) < 0.2, np.nan, a ** 2),
        # a target of many classes (only a target), most leaves holding one row
        "many": np.where(rng.random(n) < 0.5, (a * 40).round().astype(int).astype(str), rng.choice(300, n).astype(str)),
    })
    for x in df.columns:
        for y in df.columns:
            if x == y or x == "many":
                continue
            assert augurix.score(df, x, y)["augurix"] == pytest.approx(reference(df, x, y), abs=1e-9), (x, y)


# ---- many pairs at once ---------------------------------------------------------------------------

def wide_frame(n, seed=0):
    rng = np.random.default_rng(seed)
    a = rng.normal(size=n)
    return pd.DataFrame({
        "a": a, "i": rng.integers(0, 6, n), "t": rng.choice(list("cab"), n), "bo": a > 0.2,
        "m": np.where(rng.random(n) < 0.2, np.nan, a ** 2),
        "ni": pd.array(np.where(rng.random(n) < 0.1, None, rng.integers(0, 4, n)), dtype="Int64"),
        "cat": pd.Categorical(rng.choice(["x", "y"], n)), "const": 1.0, "id": [f"r{i}" for i in range(n)],
        "wait": pd.to_timedelta(rng.integers(0, 100, n), unit="s"), "inf": np.where(a > 1.5, np.inf, a),
        "mixed": [1 if k % 3 else "one" for k in range(n)], "huge": np.where(a > 0, 1e300, a),
        "empty": np.nan,
    })


def category_frame(n, seed=0):
    """Category columns whose codes follow the sorted values, not the categories' order."""
    rng = np.random.default_rng(seed)
    kind = rng.choice(["zeta", "alpha", "mid", "beta"], n)
    value = pd.Series(kind).map({"zeta": 1.0, "alpha": 2.0, "mid": 2.5, "beta": 0.0}).to_numpy() + rng.normal(0, 0.3, n)
    return pd.DataFrame({
        "ordered": pd.Series(pd.Categorical(kind, categories=["zeta", "mid", "unused", "alpha", "beta"], ordered=True)
                             ).where(rng.random(n) > 0.15),
        "v": value,
        "kind": pd.Categorical(np.where(rng.random(n) < 0.8, kind, rng.choice(["zeta", "alpha"], n))),
        "flag": pd.array(np.where(rng.random(n) < 0.1, None, value > 1.5), dtype="boolean"),
        "level": pd.Series(pd.Categorical((value * 2).round().clip(-2, 5).astype(int), categories=[9, 5, 4, 3, 2, 1, 0, -1, -2]))
                 .where(rng.random(n) > 0.1),
    })


# (frame, keywords): every result of score_matrix is the one of score() for its pair
MATRICES = [
    (category_frame(900), {"sample": 300}),
    (wide_frame(60), {}),
    (wide_frame(1200), {}),  # the folds of a numeric feature run on threads in score()
    (wide_frame(300), {"sample": 100, "random_seed": 5}),  # sampled rows
    (wide_frame(80), {"cross_validation": 3, "invalid_score": -1}),
    (wide_frame(40).iloc[7:31], {}),  # an index that is not 0..n-1
]


@pytest.mark.parametrize("df, keywords", MATRICES)
def test_score_matrix_gives_the_result_of_score_for_every_pair(df, keywords):
    columns = list(df.columns)
    seen = []
    matrix = augurix.score_matrix(df, columns, progress=seen.append, **keywords)
    assert len(matrix) == len(columns) and all(len(row) == len(columns) for row in matrix)
    for t, y in enumerate(columns):
        for f, x in enumerate(columns):
            assert matrix[t][f] == augurix.score(df, x, y, catch_errors=True, **keywords), (x, y)
    assert all(0 <= share <= 1 for share in seen)


def test_score_matrix_of_a_frame_with_a_label_twice_and_its_argument_checks():
    df = pd.DataFrame([[1, 2, 3], [2, 4, 5], [3, 1, 2]], columns=["a", "a", "b"])
    matrix = augurix.score_matrix(df, ["b"])
    assert matrix == [[augurix.score(df, "b", "b")]]
    with pytest.raises(ValueError, match="'nope' is not a column"):
        augurix.score_matrix(df, ["nope"])
    with pytest.raises(ValueError, match="'sample'"):
        augurix.score_matrix(pd.DataFrame({"x": [1]}), ["x"], sample=0)
    assert augurix.score_matrix(pd.DataFrame({"x": [1]}), []) == []


def test_score_matrix_stops_when_its_progress_fails():
    def progress(share):
        raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here"):
        augurix.score_matrix(wide_frame(3000), ["a", "m", "i", "t"], progress=progress)
