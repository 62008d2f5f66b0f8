"""Draws the explanation pictures of the reshaping steps.

    python scripts/draw_reshape_pictures.py

writes python/tabloom/assets/img/long_to_wide.png (Pivot/Spread) and wide_to_long.png
(Unpivot/Melt): a small long table, an arrow and the wide table, with the id, variable and
value columns marked in one colour each. The PNG files are committed and shipped as package
data; run the script again after changing it.
"""
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.patches import FancyArrowPatch, Patch, Rectangle  # noqa: E402

OUT = Path(__file__).resolve().parent.parent / "python" / "tabloom" / "assets" / "img"

ID = "#dbe9f6"  # id columns
VARIABLE = "#fde3c3"  # variable column / new headers
VALUE = "#d9f0d3"  # value column / new cells
HEADER = "#f0f0f0"
EDGE = "#9a9a9a"

LONG = [
    ["city", "year", "value"],
    ["Berlin", "2022", "10"],
    ["Berlin", "2023", "12"],
    ["Paris", "2022", "7"],
    ["Paris", "2023", "9"],
]
LONG_ROLES = ["id", "variable", "value"]
# what melt gives back: the former headers under "variable", the cells under "value"
MELTED = [["city", "variable", "value"]] + LONG[1:]

WIDE = [
    ["city", "2022", "2023"],
    ["Berlin", "10", "12"],
    ["Paris", "7", "9"],
]
WIDE_ROLES = ["id", "variable", "variable"]

CELL_W = 1.05
CELL_H = 0.42


def cell_colour(role, header):
    if role == "id":
        return ID
    if role == "variable":
        return VARIABLE if header else VALUE
    return VALUE if not header else HEADER


def draw_table(ax, rows, roles, x0, y_top, long_form):
    for r, row in enumerate(rows):
        for c, text in enumerate(row):
            header = r == 0
            role = roles[c]
            if long_form:
                colour = {"id": ID, "variable": VARIABLE, "value": VALUE}[role]
                if header:
                    colour = HEADER
            else:
                colour = cell_colour(role, header)
                if header and role == "id":
                    colour = HEADER
            x = x0 + c * CELL_W
            y = y_top - (r + 1) * CELL_H
            ax.add_patch(Rectangle((x, y), CELL_W, CELL_H, facecolor=colour, edgecolor=EDGE, linewidth=1))
            ax.text(x + CELL_W / 2, y + CELL_H / 2, text, ha="center", va="center", fontsize=11,
                    fontweight="bold" if header else "normal", color="#222222")
    return x0 + len(rows[0]) * CELL_W


def draw(path, left, left_roles, left_long, right, right_roles, right_long, title, arrow_label):
    fig = plt.figure(figsize=(6.4, 2.6), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_xlim(0, 9.6)
    ax.set_ylim(1.0, 4.5)
    ax.axis("off")
    ax.text(4.8, 4.2, title, ha="center", va="center", fontsize=13, fontweight="bold", color="#222222")
    top = 3.75
    left_end = draw_table(ax, left, left_roles, 0.25, top, left_long)
    right_x = 9.35 - len(right[0]) * CELL_W
    draw_table(ax, right, right_roles, right_x, top, right_long)
    y = top - 1.5 * CELL_H
    ax.add_patch(FancyArrowPatch((left_end + 0.2, y), (right_x - 0.2, y), arrowstyle="-|>", mutation_scale=22,
                                 linewidth=2, color="#555555"))
    ax.text((left_end + right_x) / 2, y + 0.28, arrow_label, ha="center", va="bottom", fontsize=10, color="#333333")
    legend = [Patch(facecolor=ID, edgecolor=EDGE, label="id column"),
              Patch(facecolor=VARIABLE, edgecolor=EDGE, label="variable column (headers)"),
              Patch(facecolor=VALUE, edgecolor=EDGE, label="value column (cells)")]
    ax.legend(handles=legend, loc="lower center", ncol=3, frameon=False, fontsize=9, bbox_to_anchor=(0.5, 0.0))
    fig.savefig(path, dpi=100)
    plt.close(fig)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    draw(OUT / "long_to_wide.png", LONG, LONG_ROLES, True, WIDE, WIDE_ROLES, False,
         "Long to wide (pivot)", "pivot")
    draw(OUT / "wide_to_long.png", WIDE, WIDE_ROLES, False, MELTED, LONG_ROLES, True,
         "Wide to long (melt)", "melt")
    for name in ("long_to_wide.png", "wide_to_long.png"):
        print(OUT / name)


if __name__ == "__main__":
    main()
