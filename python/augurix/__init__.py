"""augurix: predictive power scores of one column of a data frame for another."""

from augurix._core import CROSS_VALIDATION, RANDOM_SEED, SAMPLE, score, score_matrix

__all__ = ["score", "score_matrix", "SAMPLE", "CROSS_VALIDATION", "RANDOM_SEED"]
