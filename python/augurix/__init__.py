"""augurix: predictive power scores of one column of a data frame for another."""

from augurix._core import CROSS_VALIDATION, RANDOM_SEED, SAMPLE, score

__all__ = ["score", "SAMPLE", "CROSS_VALIDATION", "RANDOM_SEED"]
