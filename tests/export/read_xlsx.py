"""Prints a workbook as JSON, read by openpyxl, a reader independent of the one that wrote it:
each sheet's name, its column widths and its rows of [kind, value] cells, kind "s" for a text
and "n" for a number, an empty cell as ["s", ""] when it is stored, None when it is absent."""
import json
import sys

from openpyxl import load_workbook
from openpyxl.utils import get_column_letter

book = load_workbook(sys.argv[1])
sheets = []
for sheet in book.worksheets:
    widths = [sheet.column_dimensions[get_column_letter(k)].width for k in range(1, sheet.max_column + 1)]
    rows = []
    for row in sheet.iter_rows():
        cells = [None if c.value is None and c.data_type == "n" else [c.data_type, "" if c.value is None else c.value] for c in row]
        while cells and cells[-1] is None:
            cells.pop()
        rows.append(cells)
    sheets.append({"name": sheet.title, "widths": widths, "rows": rows})
json.dump(sheets, sys.stdout, ensure_ascii=False)
