#!/usr/bin/env python3
"""Reads an .xlsx workbook for the tests, independently of the program.

  xlsx_dump.py openpyxl FILE   every worksheet cell that has a value or a
                               style: "sheet TAB cell TAB kind TAB value TAB
                               style" (kind s text, n number, e no value),
                               then "X" lines with each sheet's title, merged
                               cells, frozen pane, row breaks and widths
  xlsx_dump.py etree FILE      the cells with a value, read with the standard
                               library's zip and XML readers only; fails when
                               rows or the cells in a row are out of order, a
                               cell name does not match its row or a value
                               cannot be read
  xlsx_dump.py parts FILE      each zip entry with its CRC
  xlsx_dump.py formula SRC DST a copy of SRC with a formula in cell L5 of its
                               first sheet and a calculation chain naming it
"""
import posixpath
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def esc(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def number(v):
    return repr(float(v))


def dump_openpyxl(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    for i, ws in enumerate(wb.worksheets, 1):
        for row in ws.iter_rows():
            for c in row:
                v = c.value
                if v is None and not c.has_style:
                    continue
                if v is None:
                    kind, text = "e", ""
                elif isinstance(v, bool):
                    kind, text = "b", str(v)
                elif isinstance(v, (int, float)):
                    kind, text = "n", number(v)
                else:
                    kind, text = "s", esc(str(v))
                style = "|".join(str(x) for x in (
                    c.font.name, c.font.b, c.font.i, c.font.sz, c.fill.fill_type, c.fill.fgColor.rgb,
                    c.border.left.style, c.border.right.style, c.border.top.style, c.border.bottom.style,
                    c.number_format, c.alignment.horizontal, c.alignment.vertical))
                print("%d\t%s\t%s\t%s\t%s" % (i, c.coordinate, kind, text, esc(style)))
        widths = ",".join("%s=%s" % (k, d.width) for k, d in sorted(ws.column_dimensions.items()))
        breaks = ",".join(str(b.id) for b in ws.row_breaks.brk)
        merged = ",".join(sorted(str(r) for r in ws.merged_cells.ranges))
        print("X\t%d\t%s\t%s\t%s\t%s\t%s" % (i, ws.title, merged, ws.freeze_panes, breaks, widths))


def cell_ref(ref):
    m = re.fullmatch(r"([A-Z]+)([0-9]+)", ref or "")
    if not m:
        raise ValueError("bad cell name %r" % ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return col, int(m.group(2))


def resolve(folder, target):
    if target.startswith("/"):
        return posixpath.normpath(target[1:])
    return posixpath.normpath(posixpath.join(folder, target))


def dump_etree(path):
    z = zipfile.ZipFile(path)
    if z.testzip() is not None:
        raise ValueError("damaged zip entry")
    rels = ET.fromstring(z.read("_rels/.rels"))
    book_part = [r.get("Target") for r in rels.iter(PKG + "Relationship")
                 if r.get("Type").endswith("/officeDocument")][0].lstrip("/")
    folder = posixpath.dirname(book_part)
    book = ET.fromstring(z.read(book_part))
    book_rels = ET.fromstring(z.read(posixpath.join(folder, "_rels", posixpath.basename(book_part) + ".rels")))
    targets = {r.get("Id"): (r.get("Type"), r.get("Target")) for r in book_rels.iter(PKG + "Relationship")}
    shared = []
    for kind, target in targets.values():
        if kind.endswith("/sharedStrings"):
            sst = ET.fromstring(z.read(resolve(folder, target)))
            shared = ["".join(t.text or "" for t in si.iter(NS + "t")) for si in sst.findall(NS + "si")]
    for i, sheet in enumerate(book.find(NS + "sheets").findall(NS + "sheet"), 1):
        kind, target = targets[sheet.get(REL + "id")]
        if not kind.endswith("/worksheet"):
            continue
        root = ET.fromstring(z.read(resolve(folder, target)))
        last_row = 0
        for row in root.find(NS + "sheetData").findall(NS + "row"):
            r = int(row.get("r"))
            if r <= last_row:
                raise ValueError("sheet %d: row %d after row %d" % (i, r, last_row))
            last_row = r
            last_col = 0
            for c in row.findall(NS + "c"):
                col, cr = cell_ref(c.get("r"))
                if cr != r or col <= last_col:
                    raise ValueError("sheet %d: cell %s out of place" % (i, c.get("r")))
                last_col = col
                t = c.get("t", "n")
                v = c.find(NS + "v")
                if t == "inlineStr":
                    text = "".join(x.text or "" for x in c.find(NS + "is").iter(NS + "t"))
                    print("%d\t%s\ts\t%s" % (i, c.get("r"), esc(text)))
                elif t == "s":
                    print("%d\t%s\ts\t%s" % (i, c.get("r"), esc(shared[int(v.text)])))
                elif t == "str":
                    print("%d\t%s\ts\t%s" % (i, c.get("r"), esc(v.text or "")))
                elif t == "n" and v is not None:
                    print("%d\t%s\tn\t%s" % (i, c.get("r"), number(v.text)))
                elif t not in ("n", "inlineStr", "s", "str"):
                    raise ValueError("sheet %d: cell %s of type %s" % (i, c.get("r"), t))


def dump_parts(path):
    for info in zipfile.ZipFile(path).infolist():
        print("%s\t%08x" % (info.filename, info.CRC))


def make_formula(src, dst):
    zin = zipfile.ZipFile(src)
    with zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = zin.read(info.filename)
            if info.filename == "xl/worksheets/sheet1.xml":
                data = re.sub(rb'(<row r="4">.*?</row>)', rb'\1<row r="5"><c r="L5"><f>L4*2</f><v>6</v></c></row>',
                              data, count=1)
            elif info.filename == "xl/_rels/workbook.xml.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Id="rIdCalc" Type="http://schemas.'
                                    b'openxmlformats.org/officeDocument/2006/relationships/calcChain" '
                                    b'Target="calcChain.xml"/></Relationships>')
            elif info.filename == "[Content_Types].xml":
                data = data.replace(b"</Types>", b'<Override PartName="/xl/calcChain.xml" ContentType="'
                                    b'application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"'
                                    b'/></Types>')
            zout.writestr(info, data)
        zout.writestr("xl/calcChain.xml", b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                      b'<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                      b'<c r="L5" i="1"/></calcChain>')


def main():
    mode = sys.argv[1]
    if mode == "openpyxl":
        dump_openpyxl(sys.argv[2])
    elif mode == "etree":
        dump_etree(sys.argv[2])
    elif mode == "parts":
        dump_parts(sys.argv[2])
    elif mode == "formula":
        make_formula(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
