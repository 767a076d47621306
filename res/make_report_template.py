#!/usr/bin/env python3
"""Writes the calibration test report template, "orva 시험성적서.xlsx".

Two sheets: the cover sheet with the report's header (model D9, date D10,
tester K8, serial number K9) and the measurement sheet with model B1, date
B2, MAC number B3, serial number B4, tester F2 and one row of seven cells per
grid row from row 7 on. Rows 44 and 87 repeat the column headings below a
page break; the program never writes them.

Run with Debian's python3-openpyxl:  python3 res/make_report_template.py
"""
import datetime
import os
import re
import sys
import zipfile

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.worksheet.pagebreak import Break

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orva 시험성적서.xlsx")
HEADINGS = ["Number", "V", "I", "W", "Var", "VA", "Phase"]
LAST_ROW = 169          # 54 feeders x 3 rows of the 7460 report, from row 7 on a shift of one
HEADING_ROWS = (6, 44, 87)

thin = Side(style="thin", color="000000")
box = Border(left=thin, right=thin, top=thin, bottom=thin)
label_fill = PatternFill("solid", fgColor="D9E1F2")
head_fill = PatternFill("solid", fgColor="BFBFBF")
label_font = Font(name="NanumGothic", size=10, bold=True)
value_font = Font(name="NanumGothic", size=10)
centre = Alignment(horizontal="center", vertical="center")


def labelled(ws, label_cell, value_cell, label):
    ws[label_cell] = label
    ws[label_cell].font = label_font
    ws[label_cell].fill = label_fill
    ws[label_cell].border = box
    ws[label_cell].alignment = centre
    ws[value_cell] = "-"
    ws[value_cell].font = value_font
    ws[value_cell].border = box
    ws[value_cell].alignment = centre


def main():
    wb = Workbook()
    stamp = datetime.datetime(2024, 1, 1)
    wb.properties.creator = "KDW"
    wb.properties.created = stamp
    wb.properties.modified = stamp
    wb.properties.title = "orva calibration test report"

    cover = wb.active
    cover.title = "시험성적서"
    cover.merge_cells("B2:L2")
    cover["B2"] = "전력량계 교정 시험성적서"
    cover["B2"].font = Font(name="NanumGothic", size=18, bold=True)
    cover["B2"].alignment = centre
    cover["B4"] = "Calibration Test Report"
    cover["B4"].font = Font(name="NanumGothic", size=12, italic=True)
    cover["K4"] = "Rev."
    cover["L4"] = 3
    cover["L4"].number_format = "0.0"
    labelled(cover, "C9", "D9", "모델명")
    labelled(cover, "C10", "D10", "시험일자")
    labelled(cover, "J8", "K8", "시험자")
    labelled(cover, "J9", "K9", "Serial No.")
    cover["B13"] = "측정값은 두 번째 시트에 있습니다."
    cover["B13"].font = value_font
    for col, width in (("B", 4), ("C", 14), ("D", 18), ("J", 14), ("K", 18)):
        cover.column_dimensions[col].width = width

    data = wb.create_sheet("측정값")
    labelled(data, "A1", "B1", "모델명")
    labelled(data, "A2", "B2", "시험일자")
    labelled(data, "A3", "B3", "Mac No.")
    labelled(data, "A4", "B4", "Serial No.")
    labelled(data, "E2", "F2", "시험자")
    for row in HEADING_ROWS:
        for i, text in enumerate(HEADINGS):
            c = data.cell(row=row, column=i + 1, value=text)
            c.font = label_font
            c.fill = head_fill
            c.border = box
            c.alignment = centre
    formats = ["@", "0.00", "0.00", "0", "0", "0", "0.00"]
    for row in range(7, LAST_ROW + 1):
        if row in HEADING_ROWS:
            continue
        for i, fmt in enumerate(formats):
            c = data.cell(row=row, column=i + 1)
            c.border = box
            c.font = value_font
            c.number_format = fmt
            c.alignment = centre
    data.row_breaks.append(Break(id=43))
    data.row_breaks.append(Break(id=86))
    data.column_dimensions["A"].width = 14
    for col in "BCDEFG":
        data.column_dimensions[col].width = 12
    data.freeze_panes = "A7"

    wb.save(OUT)
    to_shared_strings(OUT)
    print(OUT)


SST = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"
SST_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"
INLINE = re.compile(r't="inlineStr"><is><t>(.*?)</t></is>')


def to_shared_strings(path):
    """Moves the sheets' texts into a shared-string table, as a workbook saved
    by a spreadsheet program holds them."""
    with zipfile.ZipFile(path) as z:
        parts = [(i, z.read(i.filename)) for i in z.infolist()]
    table = []
    refs = [0]

    def share(m):
        refs[0] += 1
        if m.group(1) not in table:
            table.append(m.group(1))
        return 't="s"><v>%d</v>' % table.index(m.group(1))

    out = []
    for info, data in parts:
        name = info.filename
        if name.startswith("xl/worksheets/"):
            data = INLINE.sub(share, data.decode("utf-8")).encode("utf-8")
        elif name == "[Content_Types].xml":
            data = data.replace(b"</Types>", ('<Override PartName="/xl/sharedStrings.xml" '
                                              'ContentType="%s"/></Types>' % SST).encode())
        elif name == "xl/_rels/workbook.xml.rels":
            data = data.replace(b"</Relationships>", ('<Relationship Id="rIdSst" Type="%s" '
                                                      'Target="sharedStrings.xml"/></Relationships>'
                                                      % SST_REL).encode())
        out.append((info, data))
    sst = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" '
           'uniqueCount="%d">%s</sst>' % (refs[0], len(table),
                                          "".join("<si><t>%s</t></si>" % t for t in table)))
    fixed = (1980, 1, 1, 0, 0, 0)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in out:
            z.writestr(zipfile.ZipInfo(info.filename, fixed), data, zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("xl/sharedStrings.xml", fixed), sst.encode("utf-8"),
                   zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    sys.exit(main())
