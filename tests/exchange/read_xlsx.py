#!/usr/bin/python3
"""Prints what openpyxl reads from a spreadsheet file, as JSON on stdout: per sheet its
name, frozen cell, filtered range and every cell as [row, column, type, value, number
format], with openpyxl's own type letters (s text, n number, d date, f formula, b bool)."""
import datetime
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])  # formulas stay formulas (type "f")
sheets = []
for sheet in book.worksheets:
    cells = []
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            value = cell.value
            if isinstance(value, (datetime.datetime, datetime.date)):
                value = value.isoformat()
            cells.append([cell.row, cell.column, cell.data_type, value, cell.number_format])
    sheets.append({"name": sheet.title, "freeze": sheet.freeze_panes, "filter": sheet.auto_filter.ref,
                   "cells": cells})
json.dump(sheets, sys.stdout, ensure_ascii=False)
