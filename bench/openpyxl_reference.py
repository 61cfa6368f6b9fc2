"""The second reference for the spreadsheet export: openpyxl in write-only mode writing the rows of
a query. As in the other writers, the rows are read first and the writing is what is timed.

    openpyxl_reference.py DB SQL OUT.xlsx
"""
import resource
import sqlite3
import sys
import time

import openpyxl


def main():
    db, sql, out = sys.argv[1:4]
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    cur = con.execute(sql)
    header = [d[0] for d in cur.description]
    rows = cur.fetchall()
    con.close()

    start = time.monotonic()
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet()
    ws.append(header)
    for row in rows:
        ws.append(row)
    wb.save(out)
    elapsed = (time.monotonic() - start) * 1000
    print(f"time_ms={elapsed:.3f}")
    print(f"peak_rss_kb={resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}")
    print(f"rows={len(rows)}")
    print(f"columns={len(header)}")


if __name__ == "__main__":
    main()
