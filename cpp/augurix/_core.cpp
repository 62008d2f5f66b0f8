// augurix: the predictive power score of one column (the feature x) for another (the target y).
//
// The score compares a decision tree that predicts y from x alone, cross-validated, with a
// naive baseline: 0 means x predicts y no better than the baseline, 1 means perfectly.
//
//   rows:      columns x and y only, rows missing either or holding an infinity in a numeric
//              column dropped; above `sample` rows a seeded random sample (the rows pandas'
//              df.sample(sample, random_state=seed) draws).
//   cases:     y of dates or durations: "target_is_datetime", of another type that is neither
//              numeric nor text-like: "target_data_type_not_supported", both whatever x is.
//              text-like columns (object, str, category, bool) are categories. x a category
//              with a different value in every row: "feature_is_id"; y of one value:
//              "target_is_constant"; y a category with a different value in every row:
//              "target_is_id"; y a category: "classification"; y numeric: "regression".
//   model:     a decision tree grown without a depth limit until its leaves are pure or hold one
//              value of x; thresholds lie midway between neighbouring values (x as float32);
//              a leaf predicts its mean or its most frequent class (ties: the first in sorted
//              order); a category x enters one-hot, one binary feature per sorted category.
//   folds:     rows shuffled with the seed, `cross_validation` folds: contiguous for regression,
//              stratified (each class dealt round-robin over the folds) for classification.
//   metrics:   mean absolute error (regression), weighted F1 (classification).
//   baseline:  the median (regression); the better of the most frequent class and y against
//              y shuffled with the seed (classification).
//   score:     max(0, 1 - model/baseline), resp. max(0, (model - baseline)/(1 - baseline)).
//
// The pandas calls that read the frame run with the GIL, and so does numpy's permutation for a
// seed other than a whole number from 0 to 2**32 - 1; the permutations of a whole-number seed,
// the trees, the folds (one thread each) and the metrics run without it.
#include "tbm/tbm.h"
#include "tbm/finite.h"
#include "tbm/result_size.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr double kFeatureThreshold = 1e-7;  // values closer than this are one value of x

// ---- the prepared pair ------------------------------------------------------------------------

struct Pair {
  bool x_is_category = false;
  std::vector<float> x_values;  // numeric x, as float32
  std::vector<int> x_codes;     // category x: index of its sorted category
  int x_categories = 0;
  bool classification = false;
  std::vector<double> y_values;  // regression target
  std::vector<int> y_codes;      // class of each row, classes in sorted order
  int y_classes = 0;
  std::vector<int64_t> shuffle;  // the seeded permutation of the rows
  int folds = 4;
};

struct Outcome {
  double model_score = 0;
  double baseline_score = 0;
};

// ---- trees ------------------------------------------------------------------------------------

// The threshold between two neighbouring values of x, as the tree computes it.
double threshold_between(float lower, float upper) {
  double t = static_cast<double>(lower) / 2.0 + static_cast<double>(upper) / 2.0;
  if (t == static_cast<double>(upper) || std::isinf(t)) t = static_cast<double>(lower);
  return t;
}

// A tree on one numeric feature: its leaves are intervals of x, in order. thresholds[i]
// separates leaf i from leaf i + 1 (x <= threshold goes left).
struct IntervalTree {
  std::vector<double> thresholds;
  std::vector<double> values;  // regression: the leaf mean; classification: the leaf class

  double predict(float x) const {
    auto it = std::lower_bound(thresholds.begin(), thresholds.end(), static_cast<double>(x));
    return values[static_cast<size_t>(it - thresholds.begin())];
  }
};

struct Node {
  size_t start, end;
};

// Regression tree: sorted x and y; squared-error splits.
IntervalTree grow_regression_tree(const std::vector<float>& x, const std::vector<double>& y) {
  const size_t n = x.size();
  std::vector<double> prefix(n + 1, 0.0);
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + y[i];
  // run_end[i]: the first row after i whose y differs from y[i]; a node is pure when its first
  // run reaches its end
  std::vector<size_t> run_end(n);
  for (size_t i = n; i-- > 0;) run_end[i] = (i + 1 < n && y[i + 1] == y[i]) ? run_end[i + 1] : i + 1;
  IntervalTree tree;
  std::vector<Node> stack{{0, n}};
  while (!stack.empty()) {
    Node node = stack.back();
    stack.pop_back();
    const size_t s = node.start, e = node.end;
    const double count = static_cast<double>(e - s);
    const double total = prefix[e] - prefix[s];
    bool leaf = e - s < 2 || static_cast<double>(x[e - 1]) <= static_cast<double>(x[s]) + kFeatureThreshold ||
                run_end[s] >= e;
    size_t best = e;
    if (!leaf) {
      double best_proxy = -std::numeric_limits<double>::infinity();
      for (size_t p = s + 1; p < e; ++p) {
        if (static_cast<double>(x[p]) <= static_cast<double>(x[p - 1]) + kFeatureThreshold) continue;
        const double left = prefix[p] - prefix[s], right = total - left;
        const double n_left = static_cast<double>(p - s), n_right = count - n_left;
        const double proxy = left * left / n_left + right * right / n_right;
        if (proxy > best_proxy) {
          best_proxy = proxy;
          best = p;
        }
      }
      leaf = best == e;
    }
    if (leaf) {
      if (!tree.values.empty()) tree.thresholds.push_back(threshold_between(x[s - 1], x[s]));
      tree.values.push_back(total / count);
      continue;
    }
    stack.push_back({best, e});  // the left part is taken first: leaves come out in order of x
    stack.push_back({s, best});
  }
  return tree;
}

// The most frequent class of the counts (ties: the first class).
int majority(const std::vector<int>& counts) {
  return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// Classification tree: sorted x and classes; Gini splits. A node costs its rows, whatever the
// number of classes: its class counts are made from its rows and cleared through them again.
IntervalTree grow_classification_tree(const std::vector<float>& x, const std::vector<int>& y, int classes) {
  const size_t n = x.size();
  IntervalTree tree;
  std::vector<int> node_counts(classes, 0), left_counts(classes, 0);
  std::vector<Node> stack{{0, n}};
  while (!stack.empty()) {
    Node node = stack.back();
    stack.pop_back();
    const size_t s = node.start, e = node.end;
    int present = 0;
    double square_total = 0;  // the sum of the squared class counts
    int top_class = 0, top_count = 0;  // the most frequent class (ties: the first)
    for (size_t i = s; i < e; ++i) {
      const int c = y[i];
      const int before = node_counts[c]++;
      if (before == 0) ++present;
      square_total += 2.0 * before + 1;
      if (before + 1 > top_count || (before + 1 == top_count && c < top_class)) {
        top_class = c;
        top_count = before + 1;
      }
    }
    bool leaf = e - s < 2 || present == 1 ||
                static_cast<double>(x[e - 1]) <= static_cast<double>(x[s]) + kFeatureThreshold;
    size_t best = e;
    if (!leaf) {
      const double count = static_cast<double>(e - s);
      double square_left = 0, square_right = square_total;
      double best_proxy = -std::numeric_limits<double>::infinity();
      for (size_t p = s + 1; p < e; ++p) {
        const int c = y[p - 1];
        const double l = left_counts[c], r = node_counts[c] - left_counts[c];
        square_left += 2 * l + 1;
        square_right -= 2 * r - 1;
        ++left_counts[c];
        if (static_cast<double>(x[p]) <= static_cast<double>(x[p - 1]) + kFeatureThreshold) continue;
        const double n_left = static_cast<double>(p - s), n_right = count - n_left;
        const double gini_left = 1.0 - square_left / (n_left * n_left);
        const double gini_right = 1.0 - square_right / (n_right * n_right);
        const double proxy = -n_right * gini_right - n_left * gini_left;
        if (proxy > best_proxy) {
          best_proxy = proxy;
          best = p;
        }
      }
      for (size_t i = s; i < e; ++i) left_counts[y[i]] = 0;
      leaf = best == e;
    }
    for (size_t i = s; i < e; ++i) node_counts[y[i]] = 0;
    if (leaf) {
      if (!tree.values.empty()) tree.thresholds.push_back(threshold_between(x[s - 1], x[s]));
      tree.values.push_back(top_class);
      continue;
    }
    stack.push_back({best, e});
    stack.push_back({s, best});
  }
  return tree;
}

// A tree on the one-hot features of a category x. Each split sends one category to the right
// (a leaf: its features are constant there) and the others to the left, so the tree is a chain:
// the categories split off in turn each get their own value, the rest (and every category the
// training rows lack: all its features are 0) the value of the last node of the chain.
struct ChainTree {
  std::vector<double> values;  // per category
  double rest = 0;

  double predict(int code) const {
    double v = values[static_cast<size_t>(code)];
    return std::isnan(v) ? rest : v;
  }
};

ChainTree grow_category_regression_tree(const std::vector<int>& codes, const std::vector<double>& y, int categories) {
  std::vector<double> count(categories, 0), sum(categories, 0);
  std::vector<double> lo(categories, std::numeric_limits<double>::infinity());
  std::vector<double> hi(categories, -std::numeric_limits<double>::infinity());
  for (size_t i = 0; i < codes.size(); ++i) {
    const int c = codes[i];
    count[c] += 1;
    sum[c] += y[i];
    lo[c] = std::min(lo[c], y[i]);
    hi[c] = std::max(hi[c], y[i]);
  }
  std::vector<int> node;
  double n = 0, total = 0;
  for (int c = 0; c < categories; ++c) {
    if (count[c] > 0) {
      node.push_back(c);
      n += count[c];
      total += sum[c];
    }
  }
  ChainTree tree;
  tree.values.assign(categories, std::nan(""));
  while (true) {
    bool leaf = node.size() < 2 || n < 2;
    if (!leaf) {
      double node_lo = std::numeric_limits<double>::infinity(), node_hi = -node_lo;
      for (int c : node) {
        node_lo = std::min(node_lo, lo[c]);
        node_hi = std::max(node_hi, hi[c]);
      }
      leaf = node_lo == node_hi;
    }
    if (leaf) {
      tree.rest = n > 0 ? total / n : 0.0;
      break;
    }
    size_t best = 0;
    double best_proxy = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < node.size(); ++i) {
      const int c = node[i];
      const double left = total - sum[c];
      const double proxy = left * left / (n - count[c]) + sum[c] * sum[c] / count[c];
      if (proxy > best_proxy) {
        best_proxy = proxy;
        best = i;
      }
    }
    const int c = node[best];
    tree.values[c] = sum[c] / count[c];
    n -= count[c];
    total -= sum[c];
    node.erase(node.begin() + static_cast<long>(best));
  }
  return tree;
}

ChainTree grow_category_classification_tree(const std::vector<int>& codes, const std::vector<int>& y, int categories,
                                            int classes) {
  // the class counts of each category, sparse: (class, count) pairs in class order
  std::vector<std::pair<int, int>> rows(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) rows[i] = {codes[i], y[i]};
  std::sort(rows.begin(), rows.end());
  std::vector<std::vector<std::pair<int, int>>> per_category(categories);
  std::vector<double> count(categories, 0);
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j < rows.size() && rows[j] == rows[i]) ++j;
    per_category[rows[i].first].push_back({rows[i].second, static_cast<int>(j - i)});
    count[rows[i].first] += static_cast<double>(j - i);
    i = j;
  }
  std::vector<int> totals(classes, 0);
  std::vector<int> node;
  double n = 0;
  for (int c = 0; c < categories; ++c) {
    if (count[c] == 0) continue;
    node.push_back(c);
    n += count[c];
    for (auto [k, m] : per_category[c]) totals[k] += m;
  }
  int present = 0;
  double square_total = 0;
  for (int k = 0; k < classes; ++k) {
    if (totals[k] > 0) ++present;
    square_total += static_cast<double>(totals[k]) * totals[k];
  }
  ChainTree tree;
  tree.values.assign(categories, std::nan(""));
  while (true) {
    if (node.size() < 2 || n < 2 || present <= 1) {
      tree.rest = majority(totals);
      break;
    }
    size_t best = 0;
    double best_proxy = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < node.size(); ++i) {
      const int c = node[i];
      double square_right = 0, cross = 0;
      for (auto [k, m] : per_category[c]) {
        square_right += static_cast<double>(m) * m;
        cross += static_cast<double>(m) * totals[k];
      }
      const double square_left = square_total - 2 * cross + square_right;
      const double n_right = count[c], n_left = n - n_right;
      const double gini_left = 1.0 - square_left / (n_left * n_left);
      const double gini_right = 1.0 - square_right / (n_right * n_right);
      const double proxy = -n_right * gini_right - n_left * gini_left;
      if (proxy > best_proxy) {
        best_proxy = proxy;
        best = i;
      }
    }
    const int c = node[best];
    int leaf_class = -1, leaf_count = -1;
    for (auto [k, m] : per_category[c]) {
      if (m > leaf_count) {
        leaf_class = k;
        leaf_count = m;
      }
      square_total -= static_cast<double>(totals[k]) * totals[k];
      totals[k] -= m;
      square_total += static_cast<double>(totals[k]) * totals[k];
      if (totals[k] == 0) --present;
    }
    tree.values[c] = leaf_class;
    n -= count[c];
    node.erase(node.begin() + static_cast<long>(best));
  }
  return tree;
}

// ---- metrics ----------------------------------------------------------------------------------

double mean_absolute_error(const std::vector<double>& truth, const std::vector<double>& predicted) {
  double sum = 0;
  for (size_t i = 0; i < truth.size(); ++i) sum += std::fabs(truth[i] - predicted[i]);
  return truth.empty() ? 0.0 : sum / static_cast<double>(truth.size());
}

// The F1 of every class weighted by its support in `truth`.
double weighted_f1(const std::vector<int>& truth, const std::vector<int>& predicted, int classes) {
  std::vector<double> tp(classes, 0), fp(classes, 0), fn(classes, 0);
  for (size_t i = 0; i < truth.size(); ++i) {
    if (truth[i] == predicted[i]) {
      tp[truth[i]] += 1;
    } else {
      fp[predicted[i]] += 1;
      fn[truth[i]] += 1;
    }
  }
  double weighted = 0, support = 0;
  for (int k = 0; k < classes; ++k) {
    const double s = tp[k] + fn[k];
    if (s == 0) continue;
    const double denominator = 2 * tp[k] + fp[k] + fn[k];
    weighted += s * (denominator > 0 ? 2 * tp[k] / denominator : 0.0);
    support += s;
  }
  return support > 0 ? weighted / support : 0.0;
}

// ---- folds ------------------------------------------------------------------------------------

// The fold of each position of the shuffled rows.
std::vector<int> contiguous_folds(size_t n, int folds) {
  if (static_cast<size_t>(folds) > n) {
    throw std::invalid_argument("Cannot have " + std::to_string(folds) + " folds for " + std::to_string(n) +
                                " rows.");
  }
  std::vector<int> fold(n);
  size_t position = 0;
  for (int f = 0; f < folds; ++f) {
    size_t size = n / folds + (static_cast<size_t>(f) < n % folds ? 1 : 0);
    for (size_t i = 0; i < size; ++i) fold[position++] = f;
  }
  return fold;
}

// Stratified folds over classes in the shuffled order: classes numbered by first appearance,
// each class's rows dealt to the folds in blocks whose sizes come from dealing the sorted
// classes round-robin.
std::vector<int> stratified_folds(const std::vector<int>& classes_in_order, int folds) {
  const size_t n = classes_in_order.size();
  if (static_cast<size_t>(folds) > n) {
    throw std::invalid_argument("Cannot have " + std::to_string(folds) + " folds for " + std::to_string(n) +
                                " rows.");
  }
  std::vector<int> renumber;
  std::vector<int> number_of;
  int max_class = 0;
  for (int c : classes_in_order) max_class = std::max(max_class, c);
  number_of.assign(static_cast<size_t>(max_class) + 1, -1);
  std::vector<int> encoded(n);
  std::vector<size_t> members;
  for (size_t i = 0; i < n; ++i) {
    int& number = number_of[classes_in_order[i]];
    if (number < 0) {
      number = static_cast<int>(members.size());
      members.push_back(0);
    }
    encoded[i] = number;
    ++members[number];
  }
  const size_t groups = members.size();
  bool all_small = true;
  for (size_t m : members) all_small = all_small && static_cast<size_t>(folds) > m;
  if (all_small) {
    throw std::invalid_argument("Cannot have " + std::to_string(folds) +
                                " folds: every class has fewer members than that.");
  }
  // allocation[f][k]: rows of class k in fold f, from the sorted classes dealt round-robin
  std::vector<std::vector<size_t>> allocation(folds, std::vector<size_t>(groups, 0));
  size_t position = 0;
  for (size_t k = 0; k < groups; ++k) {
    for (size_t i = 0; i < members[k]; ++i, ++position) ++allocation[position % folds][k];
  }
  std::vector<int> fold(n);
  std::vector<int> current(groups, 0);
  std::vector<size_t> used(groups, 0);
  for (size_t i = 0; i < n; ++i) {
    const int k = encoded[i];
    while (used[k] >= allocation[current[k]][k]) {
      used[k] = 0;
      ++current[k];
    }
    fold[i] = current[k];
    ++used[k];
  }
  return fold;
}

// ---- the model score -------------------------------------------------------------------------

double fold_score(const Pair& pair, const std::vector<int>& fold, const std::vector<int>& row_fold,
                  const std::vector<int64_t>& sorted_rows, int f) {
  const size_t n = fold.size();
  std::vector<size_t> train, test;
  for (size_t i = 0; i < n; ++i) (fold[i] == f ? test : train).push_back(static_cast<size_t>(pair.shuffle[i]));
  if (pair.x_is_category) {
    std::vector<int> codes(train.size());
    for (size_t i = 0; i < train.size(); ++i) codes[i] = pair.x_codes[train[i]];
    if (pair.classification) {
      std::vector<int> y(train.size()), truth(test.size()), predicted(test.size());
      for (size_t i = 0; i < train.size(); ++i) y[i] = pair.y_codes[train[i]];
      ChainTree tree = grow_category_classification_tree(codes, y, pair.x_categories, pair.y_classes);
      for (size_t i = 0; i < test.size(); ++i) {
        truth[i] = pair.y_codes[test[i]];
        predicted[i] = static_cast<int>(tree.predict(pair.x_codes[test[i]]));
      }
      return weighted_f1(truth, predicted, pair.y_classes);
    }
    std::vector<double> y(train.size()), truth(test.size()), predicted(test.size());
    for (size_t i = 0; i < train.size(); ++i) y[i] = pair.y_values[train[i]];
    ChainTree tree = grow_category_regression_tree(codes, y, pair.x_categories);
    for (size_t i = 0; i < test.size(); ++i) {
      truth[i] = pair.y_values[test[i]];
      predicted[i] = tree.predict(pair.x_codes[test[i]]);
    }
    return mean_absolute_error(truth, predicted);
  }
  // the training rows in order of x: the rows sorted once for all folds, those of this fold left out
  train.clear();
  for (int64_t row : sorted_rows) {
    if (row_fold[static_cast<size_t>(row)] != f) train.push_back(static_cast<size_t>(row));
  }
  std::vector<float> x(train.size());
  for (size_t i = 0; i < train.size(); ++i) x[i] = pair.x_values[train[i]];
  if (pair.classification) {
    std::vector<int> y(train.size()), truth(test.size()), predicted(test.size());
    for (size_t i = 0; i < train.size(); ++i) y[i] = pair.y_codes[train[i]];
    IntervalTree tree = grow_classification_tree(x, y, pair.y_classes);
    for (size_t i = 0; i < test.size(); ++i) {
      truth[i] = pair.y_codes[test[i]];
      predicted[i] = static_cast<int>(tree.predict(pair.x_values[test[i]]));
    }
    return weighted_f1(truth, predicted, pair.y_classes);
  }
  std::vector<double> y(train.size()), truth(test.size()), predicted(test.size());
  for (size_t i = 0; i < train.size(); ++i) y[i] = pair.y_values[train[i]];
  IntervalTree tree = grow_regression_tree(x, y);
  for (size_t i = 0; i < test.size(); ++i) {
    truth[i] = pair.y_values[test[i]];
    predicted[i] = tree.predict(pair.x_values[test[i]]);
  }
  return mean_absolute_error(truth, predicted);
}

double median(std::vector<double> values) {
  const size_t n = values.size();
  std::nth_element(values.begin(), values.begin() + static_cast<long>(n / 2), values.end());
  double upper = values[n / 2];
  if (n % 2 == 1) return upper;
  double lower = *std::max_element(values.begin(), values.begin() + static_cast<long>(n / 2));
  return (lower + upper) / 2.0;
}

// Runs without the GIL: the folds on their own threads (unless the caller runs several pairs
// side by side), then the baseline.
Outcome compute(const Pair& pair, bool fold_threads = true) {
  const size_t n = pair.shuffle.size();
  std::vector<int> fold;
  if (pair.classification) {
    std::vector<int> in_order(n);
    for (size_t i = 0; i < n; ++i) in_order[i] = pair.y_codes[static_cast<size_t>(pair.shuffle[i])];
    fold = stratified_folds(in_order, pair.folds);
  } else {
    fold = contiguous_folds(n, pair.folds);
  }
  std::vector<int> row_fold(n);
  for (size_t i = 0; i < n; ++i) row_fold[static_cast<size_t>(pair.shuffle[i])] = fold[i];
  std::vector<int64_t> sorted_rows;
  if (!pair.x_is_category) {
    sorted_rows.resize(n);
    std::iota(sorted_rows.begin(), sorted_rows.end(), 0);
    std::sort(sorted_rows.begin(), sorted_rows.end(),
              [&](int64_t a, int64_t b) { return pair.x_values[a] < pair.x_values[b]; });
  }
  std::vector<double> scores(pair.folds, 0.0);
  const unsigned cores = tbm::usable_cores();
  // a category feature's folds take microseconds: threads pay only for the trees of a numeric one
  const bool parallel = fold_threads && cores > 1 && !pair.x_is_category && n >= 1000;
  if (parallel) {
    std::vector<std::thread> threads;
    for (int f = 1; f < pair.folds; ++f) threads.emplace_back([&, f] { scores[f] = fold_score(pair, fold, row_fold, sorted_rows, f); });
    scores[0] = fold_score(pair, fold, row_fold, sorted_rows, 0);
    for (auto& t : threads) t.join();
  } else {
    for (int f = 0; f < pair.folds; ++f) scores[f] = fold_score(pair, fold, row_fold, sorted_rows, f);
  }
  Outcome out;
  out.model_score = std::accumulate(scores.begin(), scores.end(), 0.0) / pair.folds;
  if (pair.classification) {
    // predicting the most frequent class: only that class has an F1, 2c / (c + n)
    std::vector<int> counts(pair.y_classes, 0);
    for (int c : pair.y_codes) ++counts[c];
    const double top = counts[majority(counts)], rows = static_cast<double>(n);
    const double most_frequent = top / rows * (2 * top / (top + rows));
    std::vector<int> shuffled(n);
    for (size_t i = 0; i < n; ++i) shuffled[i] = pair.y_codes[static_cast<size_t>(pair.shuffle[i])];
    out.baseline_score = std::max(most_frequent, weighted_f1(pair.y_codes, shuffled, pair.y_classes));
  } else {
    std::vector<double> constant(n, median(pair.y_values));
    out.baseline_score = mean_absolute_error(pair.y_values, constant);
  }
  return out;
}

// ---- reading the frame -------------------------------------------------------------------------

py::object types(const char* name) { return tbm::import_attr("pandas.api.types", name); }

bool is_text_like(py::handle series) {
  py::object dtype = series.attr("dtype");
  return tbm::truthy(types("is_bool_dtype")(dtype)) || tbm::truthy(types("is_object_dtype")(dtype)) ||
         tbm::isinstance_of(dtype, "pandas", "CategoricalDtype") || tbm::truthy(types("is_string_dtype")(dtype));
}

// The sorted-category code of every value, and the number of categories.
std::pair<std::vector<int>, int> category_codes(py::handle series) {
  py::object values = tbm::import_attr("numpy", "asarray")(series);
  py::object factorize = tbm::import_attr("pandas", "factorize");
  py::tuple result;
  try {
    result = factorize(values, py::arg("sort") = true);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_TypeError)) throw;
    result = factorize(values);
  }
  auto codes = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(result[0]);
  std::vector<int> out(static_cast<size_t>(codes.size()));
  auto view = codes.unchecked<1>();
  for (py::ssize_t i = 0; i < codes.size(); ++i) out[static_cast<size_t>(i)] = static_cast<int>(view(i));
  return {out, static_cast<int>(py::len(result[1]))};
}

std::vector<double> as_doubles(py::handle series) {
  py::object array = series.attr("to_numpy")(py::arg("dtype") = "float64");
  auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
  std::vector<double> out(values.data(), values.data() + values.size());
  for (double v : out) {
    if (!std::isfinite(v)) throw py::value_error("The column holds infinite values.");
  }
  return out;
}

std::vector<int64_t> as_positions(py::handle array) {
  auto values = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(array);
  return std::vector<int64_t>(values.data(), values.data() + values.size());
}

py::object permutation(py::handle seed, size_t n) {
  return tbm::import_attr("numpy.random", "RandomState")(seed).attr("permutation")(n);
}

// A seed as numpy's RandomState reads it: a whole number from 0 to 2**32 - 1 seeds its Mersenne
// Twister directly, and its permutations are drawn here (`native`); any other seed is handed to
// numpy, which draws (or refuses) it.
struct Seed {
  bool native = false;
  uint32_t value = 0;
  py::handle object;
};

Seed read_seed(py::handle seed) {
  Seed out;
  out.object = seed;
  if (!py::isinstance<py::int_>(seed) || py::isinstance<py::bool_>(seed)) return out;
  try {
    const long long value = seed.cast<long long>();
    if (value < 0 || value > 0xffffffffLL) return out;
    out.native = true;
    out.value = static_cast<uint32_t>(value);
  } catch (py::cast_error&) {
  }
  return out;
}

// The first `count` positions of numpy's RandomState(seed).permutation(n), for n up to 2**32:
// the generator seeded as numpy seeds it (the standard initialisation, which std::mt19937
// follows), then numpy's shuffle of 0..n-1, from the last position down, each position
// exchanged with one drawn from those up to it (a 32-bit draw under the smallest mask that
// covers it, drawn again while above). numpy keeps this stream of RandomState fixed from one
// version to the next. Runs without the GIL.
std::vector<int64_t> twister_permutation_head(uint32_t seed, size_t n, size_t count) {
  std::mt19937 twister(seed);
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  for (size_t i = n; i-- > 1;) {
    uint32_t mask = static_cast<uint32_t>(i);
    mask |= mask >> 1;
    mask |= mask >> 2;
    mask |= mask >> 4;
    mask |= mask >> 8;
    mask |= mask >> 16;
    uint32_t j;
    do {
      j = static_cast<uint32_t>(twister()) & mask;
    } while (j > i);
    std::swap(order[i], order[j]);
  }
  count = std::min(count, n);
  return std::vector<int64_t>(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count));
}

bool draws_natively(const Seed& seed, size_t n) { return seed.native && n <= (size_t{1} << 32); }

// The first `count` positions of the seeded permutation of n rows (pandas' df.sample(count,
// random_state=seed) takes these rows of n). The same for every pair of a frame, so the last few
// heads drawn here are kept. Needs the GIL unless draws_natively(seed, n).
std::vector<int64_t> permutation_head(const Seed& seed, size_t n, size_t count) {
  if (!draws_natively(seed, n)) {
    std::vector<int64_t> positions = as_positions(permutation(seed.object, n));
    positions.resize(std::min(count, positions.size()));
    return positions;
  }
  struct Entry {
    uint32_t seed;
    size_t n, count;
    std::vector<int64_t> positions;
  };
  static std::mutex lock;
  static std::vector<Entry> kept;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const Entry& e : kept) {
      if (e.seed == seed.value && e.n == n && e.count == count) return e.positions;
    }
  }
  std::vector<int64_t> positions = twister_permutation_head(seed.value, n, count);
  std::lock_guard<std::mutex> guard(lock);
  if (kept.size() >= 16) kept.erase(kept.begin());
  kept.push_back({seed.value, n, count, positions});
  return positions;
}

// The rows of a column that a score leaves out: its missing values and, in a column of numbers,
// its infinities (a tree cannot place a threshold beside them, nor a mean take them in).
py::object unusable_rows(py::handle series) {
  py::object missing = series.attr("isna")().attr("to_numpy")(py::arg("dtype") = "bool");
  if (is_text_like(series)) return missing;
  py::object infinite = tbm::infinite_mask(series);
  return infinite.is_none() ? missing : missing.attr("__or__")(infinite);
}

size_t distinct_count(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return static_cast<size_t>(std::unique(values.begin(), values.end()) - values.begin());
}

// ---- results -----------------------------------------------------------------------------------

py::dict result(py::handle x, py::handle y, py::object score, const char* case_name, bool valid, py::object metric,
                py::object baseline, py::object model) {
  py::dict out;
  out["x"] = x;
  out["y"] = y;
  out["augurix"] = score;
  out["case"] = case_name;
  out["is_valid_score"] = valid;
  out["metric"] = metric;
  out["baseline_score"] = baseline;
  out["model_score"] = model;
  return out;
}

py::dict invalid(py::handle x, py::handle y, py::object invalid_score, const char* case_name) {
  return result(x, y, invalid_score, case_name, false, py::none(), py::none(), py::none());
}

py::dict zero_case(py::handle x, py::handle y, const char* case_name, double baseline, double model) {
  return result(x, y, py::float_(0.0), case_name, true, py::none(), py::float_(baseline), py::float_(model));
}

// The result of a pair whose model was scored.
py::dict scored(py::handle x, py::handle y, const Pair& pair, const Outcome& outcome) {
  double augurix;
  if (pair.classification) {
    const double room = 1.0 - outcome.baseline_score;
    augurix = room > 0 ? std::max(0.0, (outcome.model_score - outcome.baseline_score) / room) : 0.0;
  } else {
    augurix = outcome.baseline_score > 0 ? std::max(0.0, 1.0 - outcome.model_score / outcome.baseline_score) : 0.0;
  }
  return result(x, y, py::float_(augurix), pair.classification ? "classification" : "regression", true,
                py::str(pair.classification ? "weighted F1" : "mean absolute error"),
                py::float_(outcome.baseline_score), py::float_(outcome.model_score));
}

py::dict score_pair(py::object df, py::object x, py::object y, py::object sample, int folds, py::object seed,
                    py::object invalid_score) {
  py::object xs = df[x], ys = df[y];
  if (!tbm::isinstance_of(xs, "pandas", "Series") || !tbm::isinstance_of(ys, "pandas", "Series")) {
    throw py::value_error("The frame holds more than one column of that label.");
  }
  // a target of dates or durations is no number to predict and no category: no model is made,
  // whatever the feature
  if (!is_text_like(ys) && !tbm::truthy(types("is_numeric_dtype")(ys.attr("dtype")))) {
    py::object dtype = ys.attr("dtype");
    bool datetime = tbm::truthy(types("is_datetime64_any_dtype")(dtype)) ||
                    tbm::truthy(types("is_timedelta64_dtype")(dtype));
    return invalid(x, y, invalid_score, datetime ? "target_is_datetime" : "target_data_type_not_supported");
  }
  // a row is scored when both its values are there and neither is infinite (a numeric column)
  py::object x_left_out = unusable_rows(xs), y_left_out = unusable_rows(ys);
  auto x_unusable = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(x_left_out);
  auto y_unusable = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(y_left_out);
  std::vector<int64_t> kept;
  kept.reserve(static_cast<size_t>(x_unusable.size()));
  for (py::ssize_t i = 0; i < x_unusable.size(); ++i) {
    if (!x_unusable.data()[i] && !y_unusable.data()[i]) kept.push_back(i);
  }
  py::object positions = py::array_t<int64_t>(static_cast<py::ssize_t>(kept.size()), kept.data());
  size_t n = kept.size();
  if (n == 0) return invalid(x, y, invalid_score, "empty_dataframe_after_dropping_na");
  const Seed drawing = read_seed(seed);
  if (!sample.is_none() && n > sample.cast<size_t>()) {
    std::vector<int64_t> drawn = permutation_head(drawing, n, sample.cast<size_t>());
    positions = positions[py::array_t<int64_t>(static_cast<py::ssize_t>(drawn.size()), drawn.data())];
    n = static_cast<size_t>(py::len(positions));
  }
  xs = xs.attr("take")(positions);
  ys = ys.attr("take")(positions);

  Pair pair;
  pair.folds = folds;
  if (is_text_like(xs)) {
    pair.x_is_category = true;
    std::tie(pair.x_codes, pair.x_categories) = category_codes(xs);
    if (static_cast<size_t>(pair.x_categories) == n) return zero_case(x, y, "feature_is_id", 0, 0);
  }
  const bool y_text = is_text_like(ys);
  size_t y_distinct;
  if (y_text) {
    std::tie(pair.y_codes, pair.y_classes) = category_codes(ys);
    y_distinct = static_cast<size_t>(pair.y_classes);
  } else {
    pair.y_values = as_doubles(ys);
    y_distinct = distinct_count(pair.y_values);
  }
  if (y_distinct == 1) return zero_case(x, y, "target_is_constant", 1, 1);
  if (y_text && y_distinct == n) return zero_case(x, y, "target_is_id", 0, 0);
  pair.classification = y_text;
  if (!pair.x_is_category) {
    if (!tbm::truthy(types("is_numeric_dtype")(xs.attr("dtype")))) {
      throw py::type_error("The feature is neither numeric nor a category.");
    }
    std::vector<double> values = as_doubles(xs);
    pair.x_values.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      pair.x_values[i] = static_cast<float>(values[i]);
      if (!std::isfinite(pair.x_values[i])) throw py::value_error("The feature holds values too large for float32.");
    }
  }
  pair.shuffle = permutation_head(drawing, n, n);

  Outcome outcome;
  std::string failure;
  {
    py::gil_scoped_release released;
    try {
      outcome = compute(pair);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  if (!failure.empty()) throw py::value_error(failure);
  return scored(x, y, pair, outcome);
}

bool labels_equal(py::handle a, py::handle b) {
  int equal = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_EQ);
  if (equal < 0) {
    PyErr_Clear();
    return a.is(b);
  }
  return equal == 1;
}

bool is_column(py::handle df, py::handle label) {
  try {
    return tbm::truthy(df.attr("columns").attr("__contains__")(label));
  } catch (py::error_already_set&) {
    PyErr_Clear();
    return false;
  }
}

py::dict score(py::object df, py::object x, py::object y, py::object sample, py::object cross_validation,
               py::object random_seed, py::object invalid_score, py::object catch_errors) {
  if (!tbm::isinstance_of(df, "pandas", "DataFrame")) {
    tbm::raise_type_error("The 'df' argument should be a pandas.DataFrame, not " +
                          tbm::to_str(py::type::of(df).attr("__name__")) + ".");
  }
  if (!is_column(df, x)) tbm::raise_value_error("The column " + tbm::to_repr(x) + " is not a column of the frame.");
  if (!is_column(df, y)) tbm::raise_value_error("The column " + tbm::to_repr(y) + " is not a column of the frame.");
  if (!sample.is_none() && (!py::isinstance<py::int_>(sample) || py::isinstance<py::bool_>(sample) ||
                            sample.cast<long long>() < 1)) {
    tbm::raise_value_error("'sample' should be a positive whole number or None.");
  }
  if (!py::isinstance<py::int_>(cross_validation) || py::isinstance<py::bool_>(cross_validation) ||
      cross_validation.cast<long long>() < 2 || cross_validation.cast<long long>() > 1000) {
    tbm::raise_value_error("'cross_validation' should be a whole number from 2 to 1000.");
  }
  if (labels_equal(x, y)) {
    return result(x, y, py::float_(1.0), "predict_itself", true, py::none(), py::float_(0.0), py::float_(1.0));
  }
  try {
    return score_pair(df, x, y, sample, cross_validation.cast<int>(), random_seed, invalid_score);
  } catch (py::error_already_set& e) {
    if (!tbm::truthy(catch_errors) || PyObject_IsInstance(e.value().ptr(), PyExc_Exception) != 1) throw;
    return invalid(x, y, invalid_score, "unknown_error");
  } catch (py::builtin_exception&) {
    if (!tbm::truthy(catch_errors)) throw;
    return invalid(x, y, invalid_score, "unknown_error");
  }
}

// ---- many pairs of one frame -----------------------------------------------------------------
//
// The scores of every pair of some columns, each the result that score() gives for it. Each
// column is read from the frame once (its unusable rows, its numbers or its sorted category
// codes); each pair is then put together from those in C++, and the models of all pairs run side
// by side on the machine's cores, without the GIL. A column that cannot be read that way (a
// label the frame holds twice, categories that cannot be sorted, numbers that do not convert)
// has its pairs scored one by one by score().

struct Column {
  bool fast = false;  // read once; otherwise its pairs go through score()
  bool text = false;
  bool numeric = false;
  bool datetime = false;
  std::vector<uint8_t> unusable;
  std::vector<int> codes;     // text: the code of each row's sorted category (-1: missing)
  int categories = 0;
  std::vector<double> values;  // numbers: each row's value
};

// The code of each value of a text-like column in the sorted order of its values (-1: missing),
// as pandas.factorize(numpy.asarray(series), sort=True) numbers them, and the number of codes.
// A category column is numbered through its categories: numpy's form of each category (as
// numpy.asarray gives the column's values, with a missing value among them when the column
// has one) factorized and sorted, and each row given its category's code; a nullable boolean
// column is factorized as it is (False before True, as its values sort). The codes of the
// categories no row holds are left unused: a pair renumbers the codes its rows hold.
std::vector<int> sorted_codes(py::handle series, py::handle dtype, int* count) {
  py::object pd = tbm::import_module("pandas");
  py::object factorized_of;
  std::vector<int64_t> category_of_row;
  bool through_categories = tbm::isinstance_of(dtype, "pandas", "CategoricalDtype");
  if (through_categories) {
    auto codes = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(
        series.attr("cat").attr("codes").attr("to_numpy")(py::arg("dtype") = "int64"));
    category_of_row.assign(codes.data(), codes.data() + codes.size());
    const bool missing = std::find(category_of_row.begin(), category_of_row.end(), int64_t{-1}) != category_of_row.end();
    const py::ssize_t categories = py::len(series.attr("cat").attr("categories"));
    py::array_t<int64_t> each(categories + (missing ? 1 : 0));
    for (py::ssize_t i = 0; i < categories; ++i) each.mutable_data()[i] = i;
    if (missing) each.mutable_data()[categories] = -1;
    py::object one_of_each = pd.attr("Categorical").attr("from_codes")(each, py::arg("dtype") = dtype);
    factorized_of = tbm::import_attr("numpy", "asarray")(one_of_each);
  } else if (tbm::isinstance_of(dtype, "pandas", "BooleanDtype")) {
    factorized_of = series.attr("array");
  } else {
    factorized_of = tbm::import_attr("numpy", "asarray")(series);
  }
  py::tuple factorized = pd.attr("factorize")(factorized_of, py::arg("sort") = true);
  auto codes = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(factorized[0]);
  *count = static_cast<int>(py::len(factorized[1]));
  std::vector<int> out;
  if (through_categories) {
    const int64_t* code_of_category = codes.data();
    out.resize(category_of_row.size());
    for (size_t i = 0; i < out.size(); ++i) {
      const int64_t category = category_of_row[i];
      out[i] = category < 0 ? -1 : static_cast<int>(code_of_category[category]);
    }
  } else {
    out.assign(codes.data(), codes.data() + codes.size());
  }
  return out;
}

// A column is read in two parts: its kind and the rows it leaves out, which the drawing of the
// pairs' rows needs, then its numbers or codes.
void read_kind(py::handle series, Column& c) {
  py::object dtype = series.attr("dtype");
  c.text = is_text_like(series);
  c.numeric = !c.text && tbm::truthy(types("is_numeric_dtype")(dtype));
  c.datetime = tbm::truthy(types("is_datetime64_any_dtype")(dtype)) || tbm::truthy(types("is_timedelta64_dtype")(dtype));
  auto unusable = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(unusable_rows(series));
  c.unusable.assign(unusable.data(), unusable.data() + unusable.size());
}

void read_values(py::handle series, Column& c) {
  try {
    if (c.text) {
      c.codes = sorted_codes(series, series.attr("dtype"), &c.categories);
    } else if (c.numeric) {
      py::object array = series.attr("to_numpy")(py::arg("dtype") = "float64",
                                                 py::arg("na_value") = std::numeric_limits<double>::quiet_NaN());
      auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
      c.values.assign(values.data(), values.data() + values.size());
    }
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return;
  }
  c.fast = true;
}

// The codes of the rows, renumbered over the categories they hold (sorted order kept): what
// factorizing those rows alone gives.
std::vector<int> compact_codes(const Column& c, const std::vector<int64_t>& rows, int* categories) {
  std::vector<int> renumbered(static_cast<size_t>(c.categories), -1);
  for (int64_t r : rows) renumbered[static_cast<size_t>(c.codes[static_cast<size_t>(r)])] = 0;
  int next = 0;
  for (int& code : renumbered)
    if (code == 0) code = next++;
  std::vector<int> out(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) out[i] = renumbered[static_cast<size_t>(c.codes[static_cast<size_t>(rows[i])])];
  *categories = next;
  return out;
}

// The rows a pair scores, as score() takes them: those in which neither column is unusable,
// above `sample` of them the seeded sample (in its order), and the seeded shuffle of their
// positions. Pairs whose columns leave out the same rows (most pairs: a column without missing
// values leaves out none) draw them once.
struct Drawn {
  std::vector<int64_t> rows;
  std::vector<int64_t> shuffle;
};

// The rows of a frame of `length` rows that neither a nor b leaves out (nullptr: a column that
// leaves out no row). Needs the GIL unless draws_natively(seed, length).
Drawn draw_rows(const Column* a, const Column* b, size_t length, const std::optional<size_t>& sample,
                const Seed& seed) {
  Drawn out;
  const bool every_row = a == nullptr && b == nullptr;
  std::vector<int64_t> rows;
  if (!every_row) {
    rows.reserve(length);
    for (size_t i = 0; i < length; ++i) {
      if (!(a && a->unusable[i]) && !(b && b->unusable[i])) rows.push_back(static_cast<int64_t>(i));
    }
  }
  const size_t n = every_row ? length : rows.size();
  if (n == 0) return out;
  if (sample && n > *sample) {
    out.rows = permutation_head(seed, n, *sample);
    if (!every_row) {
      for (int64_t& row : out.rows) row = rows[static_cast<size_t>(row)];
    }
  } else if (every_row) {
    out.rows.resize(n);
    std::iota(out.rows.begin(), out.rows.end(), int64_t{0});
  } else {
    out.rows = std::move(rows);
  }
  out.shuffle = permutation_head(seed, out.rows.size(), out.rows.size());
  return out;
}

// A pair put together from its two columns: a result already (a case without a model), or the
// pair whose model is still to be scored.
struct Prepared {
  py::object done;  // the result, or None
  Pair pair;
};

// Whether a pair of a target column yc needs its rows drawn (a target that can be modelled).
bool models_target(const Column& yc) { return yc.text || yc.numeric; }

Prepared prepare(const Column& xc, const Column& yc, py::handle x, py::handle y, const Drawn& drawn, int folds,
                 py::object invalid_score) {
  Prepared out;
  if (!models_target(yc)) {
    out.done = invalid(x, y, invalid_score, yc.datetime ? "target_is_datetime" : "target_data_type_not_supported");
    return out;
  }
  const std::vector<int64_t>& rows = drawn.rows;
  const size_t n = rows.size();
  if (n == 0) {
    out.done = invalid(x, y, invalid_score, "empty_dataframe_after_dropping_na");
    return out;
  }
  Pair& pair = out.pair;
  pair.folds = folds;
  if (xc.text) {
    pair.x_is_category = true;
    pair.x_codes = compact_codes(xc, rows, &pair.x_categories);
    if (static_cast<size_t>(pair.x_categories) == n) {
      out.done = zero_case(x, y, "feature_is_id", 0, 0);
      return out;
    }
  }
  size_t y_distinct;
  if (yc.text) {
    pair.y_codes = compact_codes(yc, rows, &pair.y_classes);
    y_distinct = static_cast<size_t>(pair.y_classes);
  } else {
    pair.y_values.resize(n);
    for (size_t i = 0; i < n; ++i) pair.y_values[i] = yc.values[static_cast<size_t>(rows[i])];
    y_distinct = distinct_count(pair.y_values);
  }
  if (y_distinct == 1) {
    out.done = zero_case(x, y, "target_is_constant", 1, 1);
    return out;
  }
  if (yc.text && y_distinct == n) {
    out.done = zero_case(x, y, "target_is_id", 0, 0);
    return out;
  }
  pair.classification = yc.text;
  if (!xc.text) {
    // a feature that is neither numeric nor a category, or numbers too large for float32: the
    // failure that score() reports as "unknown_error"
    if (!xc.numeric) {
      out.done = invalid(x, y, invalid_score, "unknown_error");
      return out;
    }
    pair.x_values.resize(n);
    for (size_t i = 0; i < n; ++i) {
      pair.x_values[i] = static_cast<float>(xc.values[static_cast<size_t>(rows[i])]);
      if (!std::isfinite(pair.x_values[i])) {
        out.done = invalid(x, y, invalid_score, "unknown_error");
        return out;
      }
    }
  }
  pair.shuffle = drawn.shuffle;
  out.done = py::none();
  return out;
}

// Runs job(0) .. job(count - 1) on up to `cores` threads; the first failure is raised once all
// have ended.
template <typename Job>
void side_by_side(size_t count, const Job& job) {
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::exception_ptr failure;
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) {
      try {
        job(i);
      } catch (...) {
        std::lock_guard<std::mutex> guard(lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  const size_t workers = std::min<size_t>(tbm::usable_cores(), count);
  std::vector<std::thread> threads;
  for (size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

py::list score_matrix(py::object df, py::object columns, py::object sample, py::object cross_validation,
                      py::object random_seed, py::object invalid_score, py::object progress) {
  py::list labels = tbm::builtin("list")(columns);
  const size_t k = py::len(labels);
  // score() checks the arguments: one call on the first pair says what is wrong
  if (k > 0) score(df, labels[0], labels[0], sample, cross_validation, random_seed, invalid_score, py::bool_(true));
  const int folds = cross_validation.cast<int>();
  // each column's kind and unusable rows first (a label the frame holds twice is not read: its
  // pairs go through score())
  std::vector<Column> read(k);
  std::vector<py::object> series(k);
  std::vector<bool> has_kind(k, false);
  const bool unique = !tbm::truthy(df.attr("columns").attr("has_duplicates"));
  for (size_t i = 0; i < k && unique; ++i) {
    series[i] = df.attr("__getitem__")(labels[i]);
    if (!tbm::isinstance_of(series[i], "pandas", "Series")) continue;
    read_kind(series[i], read[i]);
    has_kind[i] = true;
  }

  // the rows of each pair, drawn once for the pairs whose columns leave out the same rows
  const Seed seed = read_seed(random_seed);
  const std::optional<size_t> limit = sample.is_none() ? std::nullopt : std::optional<size_t>(sample.cast<size_t>());
  size_t length = 0;
  std::vector<bool> leaves_out(k, false);
  for (size_t i = 0; i < k; ++i) {
    if (!has_kind[i]) continue;
    length = read[i].unusable.size();
    leaves_out[i] = std::find(read[i].unusable.begin(), read[i].unusable.end(), uint8_t{1}) != read[i].unusable.end();
  }
  auto may_model = [&](size_t t, size_t f) {
    return has_kind[f] && has_kind[t] && models_target(read[t]) && !labels_equal(labels[f], labels[t]);
  };
  // the columns that leave out rows, as (lower, higher) index, -1 for none
  auto rows_key = [&](size_t t, size_t f) {
    long a = leaves_out[f] ? static_cast<long>(f) : -1, b = leaves_out[t] ? static_cast<long>(t) : -1;
    return std::make_pair(std::min(a, b), std::max(a, b));
  };
  std::map<std::pair<long, long>, size_t> draw_of;
  for (size_t t = 0; t < k; ++t) {
    for (size_t f = 0; f < k; ++f) {
      if (may_model(t, f)) draw_of.emplace(rows_key(t, f), draw_of.size());
    }
  }
  std::vector<std::pair<long, long>> keys(draw_of.size());
  for (const auto& entry : draw_of) keys[entry.second] = entry.first;
  std::vector<Drawn> drawn(keys.size());
  auto draw = [&](size_t i) {
    const Column* a = keys[i].first < 0 ? nullptr : &read[static_cast<size_t>(keys[i].first)];
    const Column* b = keys[i].second < 0 ? nullptr : &read[static_cast<size_t>(keys[i].second)];
    drawn[i] = draw_rows(a, b, length, limit, seed);
  };
  // drawn natively, the rows are drawn on threads of their own while the columns' values are
  // read (which needs the GIL); else by numpy, before
  struct Drawing {
    std::thread thread;
    std::exception_ptr failure;
    void wait() {
      if (thread.joinable()) thread.join();
    }
    ~Drawing() { wait(); }
  } drawing;
  if (draws_natively(seed, length)) {
    drawing.thread = std::thread([&] {
      try {
        side_by_side(keys.size(), draw);
      } catch (...) {
        drawing.failure = std::current_exception();
      }
    });
  } else {
    for (size_t i = 0; i < keys.size(); ++i) draw(i);
  }
  for (size_t i = 0; i < k; ++i) {
    if (has_kind[i]) read_values(series[i], read[i]);
  }
  {
    py::gil_scoped_release released;
    drawing.wait();
  }
  if (drawing.failure) std::rethrow_exception(drawing.failure);
  auto modelled = [&](size_t t, size_t f) { return read[f].fast && read[t].fast && may_model(t, f); };

  std::vector<py::object> results(k * k);
  std::vector<Prepared> waiting;
  std::vector<size_t> slots;
  for (size_t t = 0; t < k; ++t) {
    for (size_t f = 0; f < k; ++f) {
      py::object x = labels[f], y = labels[t];
      if (labels_equal(x, y) || !read[f].fast || !read[t].fast) {
        results[t * k + f] = score(df, x, y, sample, cross_validation, random_seed, invalid_score, py::bool_(true));
        continue;
      }
      static const Drawn none;
      const Drawn& rows = modelled(t, f) ? drawn[draw_of.at(rows_key(t, f))] : none;
      Prepared prepared = prepare(read[f], read[t], x, y, rows, folds, invalid_score);
      if (!prepared.done.is_none()) {
        results[t * k + f] = prepared.done;
        continue;
      }
      waiting.push_back(std::move(prepared));
      slots.push_back(t * k + f);
    }
  }

  // the models, side by side; the caller hears of the share done about ten times a second
  std::vector<Outcome> outcomes(waiting.size());
  std::vector<std::string> failures(waiting.size());
  std::atomic<size_t> next{0}, finished{0};
  std::atomic<bool> stop{false};
  // the reporting thread wakes once the last model is done, not at its next report
  std::mutex done_lock;
  std::condition_variable all_done;
  auto work = [&] {
    for (size_t i = next++; i < waiting.size() && !stop; i = next++) {
      try {
        outcomes[i] = compute(waiting[i].pair, false);
      } catch (const std::exception& e) {
        failures[i] = e.what();
        if (failures[i].empty()) failures[i] = "failed";
      }
      if (++finished == waiting.size()) {
        std::lock_guard<std::mutex> guard(done_lock);
        all_done.notify_all();
      }
    }
  };
  const size_t cores = tbm::usable_cores();
  const size_t workers = std::min(cores, waiting.size());
  // without progress to report, this thread is one of the workers
  const size_t helpers = progress.is_none() ? (workers > 0 ? workers - 1 : 0) : workers;
  std::vector<std::thread> threads;
  bool progress_failed = false;
  py::object progress_error;
  {
    py::gil_scoped_release released;
    for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    if (progress.is_none()) {
      work();
    } else {
      while (finished < waiting.size() && !progress_failed) {
        {
          std::unique_lock<std::mutex> guard(done_lock);
          if (all_done.wait_for(guard, std::chrono::milliseconds(100), [&] { return finished >= waiting.size(); })) break;
        }
        py::gil_scoped_acquire held;
        try {
          progress(py::float_(waiting.empty() ? 1.0 : static_cast<double>(finished) / static_cast<double>(waiting.size())));
        } catch (py::error_already_set& e) {
          progress_failed = true;
          stop = true;
          progress_error = py::reinterpret_borrow<py::object>(e.value());
        }
      }
    }
    for (auto& t : threads) t.join();
  }
  if (progress_failed) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(progress_error.ptr())), progress_error.ptr());
    throw py::error_already_set();
  }
  if (!progress.is_none()) progress(py::float_(1.0));
  for (size_t i = 0; i < waiting.size(); ++i) {
    const size_t slot = slots[i];
    py::object x = labels[slot % k], y = labels[slot / k];
    results[slot] = failures[i].empty() ? py::object(scored(x, y, waiting[i].pair, outcomes[i]))
                                        : py::object(invalid(x, y, invalid_score, "unknown_error"));
  }
  py::list rows;
  for (size_t t = 0; t < k; ++t) {
    py::list row;
    for (size_t f = 0; f < k; ++f) row.append(results[t * k + f]);
    rows.append(row);
  }
  return rows;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The predictive power score: how well one column of a data frame predicts another.";
  m.def("score", &score, py::arg("df"), py::arg("x"), py::arg("y"), py::kw_only(), py::arg("sample") = 5000,
        py::arg("cross_validation") = 4, py::arg("random_seed") = 123, py::arg("invalid_score") = 0,
        py::arg("catch_errors") = true,
        "The score of column x predicting column y of df: a dict with the keys x, y, augurix (0 to 1), case, "
        "is_valid_score, metric, baseline_score and model_score. A score that cannot be computed has "
        "is_valid_score False and augurix `invalid_score`; with catch_errors, a failure of the computation "
        "gives the case \"unknown_error\" instead of an exception.");
  m.def("score_matrix", &score_matrix, py::arg("df"), py::arg("columns"), py::kw_only(), py::arg("sample") = 5000,
        py::arg("cross_validation") = 4, py::arg("random_seed") = 123, py::arg("invalid_score") = 0,
        py::arg("progress") = py::none(),
        "The scores of every pair of the columns: row t holds, for each column f, the result of score(df, "
        "x=columns[f], y=columns[t]) with catch_errors. The models of the pairs run side by side on the "
        "machine's cores; `progress`, when given, is called with the share done (0 to 1) while they run and "
        "with 1 at the end.");
  m.attr("SAMPLE") = 5000;
  m.attr("CROSS_VALIDATION") = 4;
  m.attr("RANDOM_SEED") = 123;
}
