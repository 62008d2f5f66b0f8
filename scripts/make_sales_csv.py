"""Writes python/tabloom/datasets/sales.csv: monthly sales of several products, seeded.

One row per product and month from January 2019 to December 2021, with the columns month (the
first day of the month), product and sales (the month's sales in dollars). Each product has
its own level, yearly trend and seasonal swing, with seeded noise, so the same file comes out
on every run.

    python scripts/make_sales_csv.py
"""
import csv
import math
import pathlib
import random

SEED = 20190101
FIRST_YEAR, LAST_YEAR = 2019, 2021
# product: (sales in its first month, growth per year, seasonal swing, month of the peak)
PRODUCTS = {
    "Coffee maker": (12500.0, 0.08, 0.10, 12),
    "Espresso beans": (8200.0, 0.15, 0.05, 11),
    "Ice cream maker": (4100.0, 0.03, 0.45, 7),
    "Kettle": (6300.0, 0.02, 0.12, 1),
    "Water bottle": (3600.0, 0.20, 0.30, 6),
}

root = pathlib.Path(__file__).resolve().parent.parent
target = root / "python" / "tabloom" / "datasets" / "sales.csv"


def main():
    rng = random.Random(SEED)
    rows = []
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        for month in range(1, 13):
            elapsed = (year - FIRST_YEAR) + (month - 1) / 12
            for product, (start, growth, swing, peak) in PRODUCTS.items():
                season = 1 + swing * math.cos(2 * math.pi * (month - peak) / 12)
                noise = rng.gauss(1.0, 0.06)
                sales = start * (1 + growth) ** elapsed * season * noise
                rows.append((f"{year}-{month:02d}-01", product, f"{sales:.2f}"))
    with target.open("w", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(("month", "product", "sales"))
        writer.writerows(rows)
    print("wrote", target, len(rows), "rows")


if __name__ == "__main__":
    main()
