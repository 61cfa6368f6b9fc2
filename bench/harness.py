#!/usr/bin/env python3
"""Runs every benchmark beside its reference and prints one table.

Each operation is what a user does in the program's windows (velmora-bench-ui drives the real
menus and buttons) or the program's start (velmora-bench-startup); its references are the strongest
alternatives for the same answer, each beside the part of the program's work it answers: the first
page alone and the count alone in sqlite3 for a window, the last page alone for Ctrl+End, the base
table's column ordered for a sort, the per-member-per-year table in sqlite3 for a statistic, a bare
libxlsxwriter program for the export, a minimal Qt window for the start. Program and references alternate, program first; the table
shows medians with min and max, the longest time the window thread was blocked, peak memory, the
targets and whether they hold. Before the timed runs each pair runs once and their results are
compared: the same row count and sums, the same member list, the same cells.

    harness.py --bin DIR --data DIR [--runs N] [--sets 1m,10m] [--only REGEX] [--markdown FILE]
    harness.py --smoke --bin DIR --data DIR                tiny set, results only

--smoke checks that every bench runs and agrees with its reference; it prints no timings worth
reading and asserts nothing about them.
"""

import argparse
import hashlib
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
from xml.etree import ElementTree

SQLITE = shutil.which("sqlite3") or "/usr/bin/sqlite3"
HERE = os.path.dirname(os.path.abspath(__file__))

# Every set has members who rarely order (--dormant), so the elimination list is never empty.
# The 1m set records every generated row in the change history (a change per row, as the triggers
# record them), so that 操作记录 reads a million changes and the other windows run beside them; the
# 10m set records each table's rows as one change, as an import does.
FULL_SETS = {
    "1m": dict(members=10_000, purchases=1_000_000, years=3, seed=9, dormant=5, history=True),
    "10m": dict(members=50_000, purchases=10_000_000, years=10, seed=9, dormant=5),
}
SMOKE_SETS = {"1m": dict(members=60, purchases=3000, years=3, seed=9, dormant=20, history=True)}
# Purchases another program deletes once a set with history is made: the changes 操作记录 finds
# among the others by table, user, action and day.
DELETED_PURCHASES = (101, 5_001, 50_001)
SAVES = 200  # saves of one purchase in a run of the save bench
YEAR = 2009  # the second of the generated years, which start in 2008
FIRST_PAGE = 50  # rows of the count-and-first-page reference: more than any grid shows at once

# The targets of the window operations (first page shown after the click).
WINDOW_MS, WINDOW_RATIO = 150, 2.0
COUNT_RATIO = 2.0  # the count known, beside count(*) alone
BLOCKED_MS = 50
PURCHASES_WINDOW_MB = 200
GAPS_WINDOW_MB = 100  # the purchases window and each log over ten million purchases with gaps
SORT_FIRST_MS, SORT_MS, SORT_MB = 1000, 3000, 250
WRITE_MS = 100  # a save while keys, a sort or an export run


class Failure(Exception):
    pass


class Result:
    """One finished process: its standard output as keys, its wall time and peak memory."""

    def __init__(self, keys, wall_ms, rss_kb, stdout):
        self.keys = keys
        self.wall_ms = wall_ms
        self.rss_kb = rss_kb
        self.stdout = stdout

    def ms(self, key):
        return float(self.keys[key])


RECORDED = None  # while a list, every command run is appended to it
# "1" in the untimed first round of an operation, whose results are compared; "0" in the timed
# rounds, where the program's benches skip what only the comparison needs.
RESULTS_WANTED = "1"
GNU_TIME = "/usr/bin/time"


def run(cmd, env=None, stdout_to=None, timeout=900):
    """Runs cmd, returns a Result. stdout_to: None to capture, or a path (e.g. /dev/null).

    The peak memory comes from GNU time, which starts cmd from its own small process: a process
    forked straight from this interpreter would carry the interpreter's resident pages in its
    high-water mark across exec."""
    if RECORDED is not None:
        RECORDED.append((list(cmd), stdout_to))
    if env is not None:
        env = dict(env, VELMORA_BENCH_RESULTS=RESULTS_WANTED)
    rss_file = None
    full = list(cmd)
    if os.access(GNU_TIME, os.X_OK):
        fd, rss_file = tempfile.mkstemp(prefix="velmora-bench-rss-")
        os.close(fd)
        full = [GNU_TIME, "-f", "%M", "-o", rss_file] + full
    out_file = open(stdout_to, "wb") if stdout_to else subprocess.PIPE
    spawn_ns = time.monotonic_ns()
    proc = subprocess.Popen(full, stdout=out_file, stderr=subprocess.PIPE, env=env)
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise Failure(f"timed out: {' '.join(cmd)}")
    finally:
        if stdout_to:
            out_file.close()
    wall_ms = (time.monotonic_ns() - spawn_ns) / 1e6
    rss_kb = 0
    if rss_file:
        with open(rss_file) as f:
            numbers = re.findall(r"^(\d+)$", f.read(), re.M)
        os.remove(rss_file)
        rss_kb = int(numbers[-1]) if numbers else 0
    if proc.returncode != 0:
        raise Failure(f"{' '.join(cmd)} exited with {proc.returncode}:\n{(err or b'').decode(errors='replace')}")
    text = (out or b"").decode("utf-8", errors="replace")
    keys = {}
    for line in text.splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            keys[k] = v
    keys["_spawn_ns"] = str(spawn_ns)
    return Result(keys, wall_ms, rss_kb, text)


def sqlite_rows(db, sql):
    res = run([SQLITE, "-readonly", db, sql])
    return [line.split("|") for line in res.stdout.splitlines()]


def number_text(value):
    value = float(value or 0)
    if value.is_integer() and abs(value) < 1e15:
        return str(int(value))
    return f"{value:.6f}"


def same(what, program, reference):
    if program != reference:
        raise Failure(f"{what}: the program gives {program!r}, the reference {reference!r}")


def quoted(text):
    return "'" + text.replace("'", "''") + "'"


# ---------------------------------------------------------------- data sets

def ensure_set(bindir, datadir, name, size):
    """Generates the set once; a changed size, generator or schema makes it again. Returns (path,
    admin password)."""
    os.makedirs(datadir, exist_ok=True)
    base = os.path.join(datadir, f"channel-{name}")
    db, stamp, secret = base + ".db", base + ".args", base + ".password"
    wanted = " ".join(f"--{k}" if v is True else f"--{k} {v}" for k, v in size.items())
    digest = hashlib.sha1()
    for source in ("tools/ChannelGenerator.cpp", "src/data/Schema.cpp", "src/data/SchemaDefinition.cpp",
                   "src/data/HistorySchema.cpp"):
        path = os.path.join(HERE, "..", source)
        if os.path.exists(path):
            digest.update(open(path, "rb").read())
    stamp_text = f"{wanted} {digest.hexdigest()}"
    if os.path.exists(db) and os.path.exists(stamp) and open(stamp).read().strip() == stamp_text:
        return db, open(secret).read().strip()
    for path in (db, stamp, secret):
        if os.path.exists(path):
            os.remove(path)
    print(f"generating channel-{name} ({wanted}) ...", file=sys.stderr, flush=True)
    res = run([os.path.join(bindir, "velmora-admin"), "generate", *wanted.split(), db], timeout=7200)
    m = re.search(r"admin password: (\S+)", res.stdout)
    if not m:
        raise Failure("velmora-admin generate printed no password")
    if size.get("history"):
        ids = ", ".join(str(i) for i in DELETED_PURCHASES)
        subprocess.run([SQLITE, db, f"delete from 物流 where ID in ({ids})"], check=True)
    with open(secret, "w") as f:
        f.write(m.group(1) + "\n")
    with open(stamp, "w") as f:
        f.write(stamp_text + "\n")
    return db, m.group(1)


def ensure_gaps(datadir, name, db):
    """The set name with gaps: one purchase in a hundred deleted at random (a fixed hash of the ID)
    and a block of 100,000 from 40 % of the IDs on, as a table that has lived for years has them.
    Made once from the set and kept beside it; a new set makes it again."""
    gapped = os.path.join(datadir, f"channel-{name}-gaps.db")
    stamp = gapped[:-3] + ".args"
    base_stamp = open(os.path.join(datadir, f"channel-{name}.args")).read().strip()
    if os.path.exists(gapped) and os.path.exists(stamp) and open(stamp).read().strip() == base_stamp:
        return gapped
    print(f"making channel-{name}-gaps ...", file=sys.stderr, flush=True)
    for path in (gapped, stamp):
        if os.path.exists(path):
            os.remove(path)
    shutil.copyfile(db, gapped + ".part")
    largest = int(sqlite_rows(db, "select max(ID) from 物流")[0][0])
    block = largest * 4 // 10 + 1
    run([SQLITE, gapped + ".part",
         "BEGIN; DELETE FROM 物流 WHERE (ID * 2654435761) % 4294967296 % 100 = 0;"
         f" DELETE FROM 物流 WHERE ID BETWEEN {block} AND {block + 99999}; COMMIT"], timeout=7200)
    os.replace(gapped + ".part", gapped)
    with open(stamp, "w") as f:
        f.write(base_stamp + "\n")
    return gapped


# ---------------------------------------------------------------- operations

class Reference:
    """An alternative for (part of) an operation's answer: its label, how it runs (None: there is
    none, the program's figure is shown alone), the targets of that row (None: the operation's),
    the program's report key it stands beside (None: the program's time_ms) and what that part is
    (appended to the operation's name)."""

    def __init__(self, label, go, targets=None, key=None, what=None):
        self.label, self.go, self.targets, self.key, self.what = label, go, targets, key, what


class Operation:
    """A program command and its references, how results compare, and the targets.

    targets: "ratio" (the program's median within that many times the reference's), "ms" (the
    program's median at most), "blocked_ms" (the longest block of the window thread in any run at
    most), "peak_mb" (the program's peak memory at most), "progress" (the program reported that it
    showed progress)."""

    def __init__(self, set_name, name, program, references, verify, targets, notes=None, excluding=None):
        self.set_name = set_name
        self.name = name
        self.program = program        # () -> (Result, ms)
        self.references = [r if isinstance(r, Reference) else Reference(*r) for r in references]
        self.verify = verify          # (program Result, [reference Result]) -> None
        self.targets = targets
        self.commands = []
        self.notes = notes            # ({key: median over the program's runs}) -> text, or None
        # (key, what): a further row with the program's time less its own report key in each run,
        # for a cost that is set on purpose and not by the program's speed; that row binds.
        self.excluding = excluding


def cell_digest(path):
    """A digest of every cell of the first sheet of an .xlsx in order: (reference, text), inline
    and shared strings alike, numbers as number_text. Streams the sheet."""
    ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    digest = hashlib.sha1()
    cells = 0
    with zipfile.ZipFile(path) as z:
        shared = []
        if "xl/sharedStrings.xml" in z.namelist():
            root = ElementTree.fromstring(z.read("xl/sharedStrings.xml"))
            shared = ["".join(t.text or "" for t in si.iter(ns + "t")) for si in root.iter(ns + "si")]
        sheets = sorted(n for n in z.namelist() if re.match(r"xl/worksheets/sheet\d+\.xml$", n))
        with z.open(sheets[0]) as sheet:
            for _, c in ElementTree.iterparse(sheet):
                if c.tag == ns + "row":
                    c.clear()
                    continue
                if c.tag != ns + "c":
                    continue
                kind = c.get("t", "n")
                v = c.find(ns + "v")
                if kind == "s":
                    value = shared[int(v.text)]
                elif kind in ("inlineStr", "str"):
                    value = "".join(t.text or "" for t in c.iter(ns + "t"))
                elif v is None:
                    continue
                else:
                    value = number_text(v.text)
                digest.update(f"{c.get('r')}\t{value}\n".encode())
                cells += 1
    return cells, digest.hexdigest()


def set_operations(bindir, set_name, db, tmp, gui_env):
    ui = os.path.join(bindir, "velmora-bench-ui")
    folder = os.path.join(tmp, f"program-{set_name}")
    os.makedirs(folder, exist_ok=True)
    os.symlink(os.path.abspath(db), os.path.join(folder, "Data.mdb"))
    structure = sqlite_rows(db, "select 结构名称 from 成员 group by 1 order by count(*) desc, 1 limit 1")[0][0]
    purchases = int(sqlite_rows(db, "select count(*) from 物流")[0][0])
    members = int(sqlite_rows(db, f"select count(*) from 成员 where 结构名称 = {quoted(structure)}")[0][0])
    ops = []

    def program(*args):
        def go():
            res = run([ui, folder, *args], env=gui_env)
            return res, res.ms("time_ms")
        return go

    def reference_cli(sql):
        def go():
            res = run([SQLITE, "-readonly", db, sql], stdout_to=os.devnull)
            return res, res.wall_ms
        return go

    def reference_write(sql):
        def go():
            res = run([SQLITE, "-cmd", ".timeout 5000", db, sql], stdout_to=os.devnull)
            return res, res.wall_ms
        return go

    def verify_running(p, refs):
        # The work was still running when the writes or the close came.
        for key in ("running_before", "running_locked"):
            if key in p.keys:
                same(f"the work running ({key})", p.keys[key], "1")

    def page_and_count(count_sql, page_sql, count_target=True, count=True):
        """The first page alone beside the first page shown, the count alone beside the count known
        (a target at ten million rows, where the count is the work; below, the window's own start
        outweighs it)."""
        refs = [Reference("first page alone in sqlite3", reference_cli(f"{page_sql} limit {FIRST_PAGE}"),
                          dict(window_targets, **extra_targets), None, "first page")]
        if count:
            refs.append(Reference("count alone in sqlite3", reference_cli(count_sql),
                                  dict(ratio=COUNT_RATIO) if count_target and set_name.startswith("10m") else {},
                                  "count_ms", "count known"))
        return refs

    def verify_sums(source, columns):
        def verify(p, refs):
            sums = ", ".join(f"total({c})" for c in columns)
            got = sqlite_rows(db, f"select count(*), {sums} from {source}")[0]
            same("rows", p.keys["rows"], got[0])
            for c, value in zip(columns, got[1:]):
                same(f"sum of {c}", p.keys[f"sum_{c}"], number_text(value))
        return verify

    window_targets = dict(ms=WINDOW_MS, blocked_ms=BLOCKED_MS)
    extra_targets = {}

    # The purchase log windows open on the whole log; the view has one row per purchase.
    logs = [("物流", "frmViewPJ", "物流统计 (frmViewPJ, every column)", "*", ["ID", "采购数量", "总利润"]),
            ("资金流", "frmViewPJ1", "资金流 (frmViewPJ1)", "总利润, 每台利润, 采购数量, 进货日期, 结构名称", ["采购数量", "总利润"]),
            ("信息流", "frmViewPJ2", "信息流 (frmViewPJ2)", "总利润, 每台利润, 采购数量, 进货日期, 地区", ["采购数量", "总利润"])]
    gaps = set_name.endswith("-gaps")
    extra_targets = dict(peak_mb=GAPS_WINDOW_MB) if gaps and set_name.startswith("10m") else {}
    for item, window, title, columns, sums in logs:
        ops.append(Operation(
            set_name, f"open {title}: the whole log, {purchases:,} rows",
            program("open", item, window, "DataGrid1"),
            page_and_count("select count(*) from 物流", f"select {columns} from v物流Log"),
            verify_sums("v物流Log", sums), window_targets))

    records = [("mnu_AddFolder", "frm渠道结构", "渠道结构"), ("渠道成员管理", "frm成员", "成员"),
               ("成员进货", "frm物流", "物流"), ("成员评价管理", "frm成员评价", "成员评价")]
    for item, window, table in records:
        if gaps and table != "物流":
            continue  # the gaps are in the purchases
        rows = int(sqlite_rows(db, f"select count(*) from {table}")[0][0])
        saved = extra_targets
        if table == "物流" and not gaps:
            extra_targets = dict(peak_mb=PURCHASES_WINDOW_MB)
        refs = page_and_count(f"select count(*) from {table}", f"select * from {table}", count=table == "物流")
        extra_targets = saved
        ops.append(Operation(
            set_name, f"open the record window {window} ({rows:,} rows)",
            program("open", item, window, "grdDataGrid"), refs,
            verify_sums(table, ["ID"]), window_targets))

    if not gaps:
        ops.append(Operation(
            set_name, f"刷新 in frm物流 ({purchases:,} rows)", program("refresh"),
            [Reference("first page alone in sqlite3", reference_cli(f"select * from 物流 limit {FIRST_PAGE}"), None,
                       None, "first page")],
            verify_sums("物流", ["ID"]), window_targets))

    def verify_last(p, refs):
        count, last = sqlite_rows(db, "select count(*), max(ID) from 物流")[0]
        same("rows", p.keys["rows"], count)
        same("the last row's ID", p.keys["last_ID"], last)
    ops.append(Operation(
        set_name, f"Ctrl+End in frm物流 ({purchases:,} rows)", program("last"),
        [Reference("last page alone in sqlite3",
                   reference_cli(f"select * from 物流 order by ID desc limit {FIRST_PAGE}"),
                   dict(ms=WINDOW_MS, ratio=WINDOW_RATIO, blocked_ms=BLOCKED_MS), None, "the last row shown"),
         Reference("count + last page in sqlite3",
                   reference_cli(f"select count(*) from 物流; select * from 物流 order by ID desc limit {FIRST_PAGE}"),
                   {}, "complete_ms", "every key read")],
        verify_last, window_targets))

    # While keys, a sort or an export run over the log, a save of the program and an update by
    # another program; closing the window or 取消 while another program holds the write lock.
    if set_name.startswith("10m"):
        update = "UPDATE 物流 SET 采购数量 = 采购数量 WHERE ID = (SELECT min(ID) FROM 物流)"
        for kind, what in (("keys", "frm物流 reading its keys"), ("sort", "a sort of 资金流 by 采购数量"),
                           ("export", "打印 of 2009 in 资金流")):
            if (kind == "keys") != gaps:
                continue  # keys on the set with gaps, whose keys take a while; the rest on the other
            alone = Reference("the same update in sqlite3 alone", reference_write(update),
                              dict(ms=WRITE_MS), "own_save_ms", "a save of the program")
            ops.append(Operation(
                set_name, f"while {what} runs", program("writes", kind),
                [alone, Reference("the same update in sqlite3 alone", reference_write(update),
                                  dict(ms=WRITE_MS), "other_update_ms", "an update by sqlite3")],
                verify_running, {}))
            ops.append(Operation(
                set_name, f"{'closing frm物流' if kind == 'keys' else '取消'} while {what} runs and sqlite3 holds the write lock",
                program("close", kind), [Reference("-", None, dict(blocked_ms=BLOCKED_MS))],
                verify_running, {}))
    if gaps:
        return ops

    group_rows = int(sqlite_rows(db, f"select count(*) from v物流Log where 结构名称 = {quoted(structure)}")[0][0])
    ops.append(Operation(
        set_name, f"click {structure} in 年利润统计: its {group_rows:,} purchases of every year",
        program("group", structure),
        page_and_count(f"select count(*) from v物流Log where 结构名称 = {quoted(structure)}",
                       f"select * from v物流Log where 结构名称 = {quoted(structure)}", count_target=False),
        verify_sums(f"v物流Log where 结构名称 = {quoted(structure)}", ["ID", "采购数量"]), window_targets))

    # The statistics: their reference reads the per-member-per-year table with SQL of its own.
    yearly_sql = (
        "select sum(q * p), sum(q) from (select t.采购数量 as q,"
        " (select 每台利润 from 渠道结构 where ID = (select min(ID) from 渠道结构 where 渠道结构 = m.结构名称)) as p"
        " from 成员年度采购 as t join 成员 as m on m.ID = (select min(ID) from 成员 where 成员名称 = t.成员名称)"
        f" where t.年 = {YEAR} and m.结构名称 is not null)")

    def verify_yearly(p, refs):
        profit, quantity = sqlite_rows(db, yearly_sql)[0]
        text = p.keys["text"]
        same("profit", re.search(r"盈利: ([^|]*)", text).group(1), number_text(profit))
        same("quantity", re.search(r"销售数量: ([^|]*)", text).group(1), number_text(quantity))
    ops.append(Operation(
        set_name, f"yearly totals of all structures, {YEAR} (年利润统计, 全部)", program("yearly", str(YEAR)),
        [("the per-member-per-year table in sqlite3", reference_cli(yearly_sql), None)],
        verify_yearly, dict(ms=300, ratio=1.5, blocked_ms=BLOCKED_MS)))

    elimination_sql = (
        "select m.成员名称 from v物流成员 as m left join 成员年度采购 as t"
        f" on t.成员名称 = m.成员名称 and t.年 = {YEAR}"
        f" where m.结构名称 = {quoted(structure)} and m.年 = {YEAR} and coalesce(t.采购数量, 0) < m.年销售底线")

    def verify_elimination(p, refs):
        names = sorted(r[0] for r in sqlite_rows(db, elimination_sql))
        if not names:
            raise Failure("the elimination list is empty: the set has nobody below the floor")
        same("members listed", p.keys["members"], str(len(names)))
        same("the members listed", p.keys["members_sha1"], hashlib.sha1("\n".join(names).encode()).hexdigest())
    ops.append(Operation(
        set_name, f"elimination list of {structure} ({members:,} members), {YEAR} (成员淘汰统计, 类别统计)",
        program("elimination", structure, str(YEAR)),
        [("the per-member-per-year table in sqlite3", reference_cli(elimination_sql), None)],
        verify_elimination, dict(ms=100, ratio=1.5, blocked_ms=BLOCKED_MS)))

    # A heading click in the whole log sorts it: the sorted first page from the database where an
    # index or a top-N query serves, the whole order from a job that reads the key and the column
    # (from the purchases themselves where the view shows their own column, or the member's name
    # for a column that follows from it). The references: the first page of the order, and the
    # base table's column (the view's, for a column the table has not) ordered, in sqlite3.
    for column, kind, index in (("采购数量", "numbers", False), ("进货日期", "dates", True),
                                ("结构名称", "text by pinyin", False)):
        def verify_sort(p, refs, column=column, kind=kind):
            count, low = sqlite_rows(db, f"select count(*), min({column}) from v物流Log")[0]
            same("rows", p.keys["rows"], count)
            if kind != "text by pinyin":
                for key in ("first", "first_sorted"):
                    same(f"the {key} value", number_text(p.keys[key]) if kind == "numbers" else p.keys[key],
                         number_text(low) if kind == "numbers" else low)
        source = "v物流Log" if column == "结构名称" else "物流"
        ops.append(Operation(
            set_name, f"sort 资金流's whole log by {column} ({kind}), a heading click: {purchases:,} rows",
            program("sort", column),
            [Reference("the first page of the order in sqlite3",
                       reference_cli(f"select ID, {column} from {source} order by {column}, ID limit {FIRST_PAGE}"),
                       dict(ms=WINDOW_MS if index else SORT_FIRST_MS, blocked_ms=BLOCKED_MS), None, "the sorted first page"),
             Reference(f"{'the view' if source != '物流' else 'the base table'}'s column ordered in sqlite3",
                       reference_cli(f"select ID, {column} from {source} order by {column}"),
                       dict(ms=SORT_MS, blocked_ms=BLOCKED_MS, peak_mb=SORT_MB), "complete_ms", "the whole order")],
            verify_sort, {}))

    changes = int(sqlite_rows(db, "select count(*) from 变更记录")[0][0])
    shown = "ID, 时间, 用户, 表名, 行ID, 操作, 撤销, 说明, 旧值, 新值"
    ops.append(Operation(
        set_name, f"open 操作记录: every change, the newest first, {changes:,} changes",
        program("open", "操作记录", "frm操作记录", "dgChanges"),
        page_and_count("select count(*) from 变更记录", f"select {shown} from 变更记录 order by ID desc"),
        verify_sums("变更记录", ["ID"]), window_targets))
    deleted = sqlite_rows(db, "select 用户, substr(时间, 1, 10), count(*) from 变更记录"
                              " where 表名 = '物流' and 操作 = '删除' group by 1, 2 order by 3 desc limit 1")
    if deleted:
        user, day, found = deleted[0]
        chosen = (f"表名 = '物流' and 用户 = {quoted(user)} and 操作 = '删除'"
                  f" and 时间 >= '{day} 00:00:00' and 时间 < date('{day}', '+1 day')")
        ops.append(Operation(
            set_name, f"操作记录, 查询 of one day's deletions of 物流 by {user}: {found} of {changes:,} changes",
            program("changes", "物流", user, "删除", day),
            [("first page in sqlite3 through the index of users",
              reference_cli(f"select {shown} from 变更记录 indexed by 变更记录_用户 where {chosen}"
                            f" order by ID desc limit {FIRST_PAGE}"), None)],
            verify_sums(f"变更记录 where {chosen}", ["ID"]), window_targets))

    # A save costs what the change history adds to it: the same saves in two copies of the set,
    # one without the triggers that record the changes.
    copies = {}
    for kind in ("history", "plain"):
        path = os.path.join(os.path.dirname(os.path.abspath(db)), f"work-save-{kind}-{set_name}.db")
        subprocess.run([SQLITE, db, f".backup '{path}'"], check=True)
        if kind == "plain":
            drops = sqlite_rows(path, "select 'DROP TRIGGER ' || name || ';' from sqlite_master"
                                      " where type = 'trigger' and name like '%变更%'")
            subprocess.run([SQLITE, path, " ".join(d[0] for d in drops)], check=True)
        save_folder = os.path.join(tmp, f"save-{kind}-{set_name}")
        os.makedirs(save_folder, exist_ok=True)
        os.symlink(path, os.path.join(save_folder, "Data.mdb"))
        copies[kind] = (path, save_folder)

    def save_in(kind):
        def go():
            res = run([ui, copies[kind][1], "save", str(SAVES)], env=gui_env)
            return res, res.ms("time_ms")
        return go

    def verify_saves(p, refs):
        same("saves", p.keys["saves"], str(SAVES))
        recorded = int(sqlite_rows(copies["history"][0], "select count(*) from 变更记录 where 操作 = '修改'")[0][0])
        if recorded < SAVES:
            raise Failure(f"the saves recorded {recorded} changes, not {SAVES}")
    ops.append(Operation(
        set_name, f"save a purchase in 成员进货 (采购数量, as 更新 saves it; median of {SAVES}), recorded in the history",
        save_in("history"),
        [("the same saves without the change history", save_in("plain"), None)],
        verify_saves, dict(ratio=1.3)))

    export_sql = ("select 总利润, 每台利润, 采购数量, 进货日期, 结构名称 from v物流Log"
                  f" where 进货日期 between '{YEAR}-01-01 00:00:00' and '{YEAR}-12-31 23:59:00'")
    export_rows = int(sqlite_rows(db, f"select count(*) from ({export_sql})")[0][0])
    written = {}

    def export_program():
        res = run([ui, folder, "export", str(YEAR)], env=dict(gui_env, TMPDIR=tmp))
        written["program"] = res.keys["path"]
        return res, res.ms("time_ms")

    def export_reference():
        out = os.path.join(tmp, "libxlsxwriter.xlsx")
        res = run([os.path.join(bindir, "xlsx-reference"), "--stream", db, export_sql, out])
        written["reference"] = out
        return res, res.ms("time_ms")

    def verify_export(p, refs):
        same("rows exported", p.keys["rows"], str(export_rows))
        same("the cells", cell_digest(written["program"]), cell_digest(written["reference"]))
    ops.append(Operation(
        set_name, f"export {YEAR}'s log from 资金流 (打印): {export_rows:,} rows x 5 columns",
        export_program,
        [("bare libxlsxwriter program, reading and writing", export_reference, None)],
        verify_export, dict(ratio=1.1, blocked_ms=BLOCKED_MS, progress=True)))
    return ops


def startup_operations(bindir, db, password, tmp, gui_env):
    folder = os.path.join(tmp, "program-startup")
    os.makedirs(folder, exist_ok=True)
    os.symlink(os.path.abspath(db), os.path.join(folder, "Data.mdb"))
    startup = os.path.join(bindir, "velmora-bench-startup")

    def moment(cmd, key):
        def go():
            res = run(cmd, env=gui_env)
            return res, (int(res.keys[key]) - int(res.keys["_spawn_ns"])) / 1e6
        return go
    minimal = ("minimal Qt program showing one window",
               moment([os.path.join(bindir, "bench-minimal-window")], "shown_ns"), None)

    def login_notes(m):
        return (f"the password check alone (argon2id at libsodium's interactive limits, the cost of "
                f"the stored hash) takes {m['password_check_ms']:.1f} ms; the whole start, to the main "
                f"window shown, takes {m['main_ms']:.1f} ms from the start of main().")

    def login_step():
        res = run([startup, folder, password], env=gui_env)
        return res, float(res.keys["login_to_main_ms"])
    return [
        Operation("-", "start to the login window shown",
                  moment([startup, folder, password, "--login-only"], "login_shown_ns"), [minimal],
                  lambda p, refs: None, dict(ratio=1.3)),
        Operation("-", "log in: from the login window shown to the main window shown", login_step, [minimal],
                  lambda p, refs: same("password accepted", p.keys.get("password_matches"), "1"),
                  dict(ratio=1.5), login_notes, excluding=("password_check_ms", "the password check")),
    ]



# ---------------------------------------------------------------- the server

PSQL = shutil.which("psql") or "/usr/bin/psql"
# The channel tables a set is carried to the server with, through the program's own import of a
# folder of CSV files (the tables as the old program's export gives them).
IMPORTED = ("渠道结构", "成员", "物流", "成员评价", "地区", "tblUser")


class Server:
    """The cluster bench/run.sh --engine postgres started (scripts/test-postgres.sh): its address
    (VELMORA_TEST_PG, the administrator's), the owner login of the databases, the password file."""

    def __init__(self):
        self.admin = os.environ["VELMORA_TEST_PG"]
        self.owner = os.environ.get("VELMORA_TEST_PG_OWNER", "velmora")
        m = re.match(r"postgresql://[^@]+@([^/]+)/", self.admin)
        self.hostport = m.group(1)
        self.pgpass = os.environ["PGPASSFILE"]

    def url(self, database, user=None):
        return f"postgresql://{user or self.owner}@{self.hostport}/{database}"


def psql_rows(url, sql):
    res = run([PSQL, "-X", "-q", "-A", "-t", "-F", "|", "-v", "ON_ERROR_STOP=1", "-d", url, "-c", sql])
    return [line.split("|") for line in res.stdout.splitlines()]


def ensure_server_set(bindir, server, name, db, tmp, keep=None):
    """The set carried to a database of its own on the server: made by velmora-admin init --server,
    filled by velmora-admin import from the set's tables written as CSV files by sqlite3. The
    import names the one user a login of the server with a new password, written to a login file
    (mode 600) the bench program reads. With keep (a folder), the login file is kept there and a
    database already imported on this server is taken as it is: a cluster kept running between
    runs of the harness imports a large set once. Returns (database address, login file)."""
    database = f"bench_{name}"
    login = f"bench_{name}"
    login_file = os.path.join(keep or tmp, f"login-{name}")
    if keep:
        found = psql_rows(server.admin, f"select 1 from pg_database where datname = {quoted(database)}")
        if found and os.path.exists(login_file):
            return server.url(database), login_file
        if os.path.exists(login_file):
            os.remove(login_file)
        if found:
            run([PSQL, "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", server.admin, "-c", f"drop database {database}"])
    run([PSQL, "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", server.admin, "-c",
         f"create database {database} owner {server.owner} template template0 encoding 'UTF8' locale 'C'"])
    address = server.url(database)
    run([os.path.join(bindir, "velmora-admin"), "init", "--admin", f"{login}_init", "--server", address])
    folder = os.path.join(tmp, f"csv-{name}")
    os.makedirs(folder)
    # The tables are written side by side: each is one read of the file.
    writers = []
    for table in IMPORTED:
        sql = (f"select {quoted(login)} as UserName, Password, UserLevel from tblUser" if table == "tblUser"
               else f"select * from {table}")
        with open(os.path.join(folder, f"{table}.csv"), "w") as out:
            writers.append((table, subprocess.Popen([SQLITE, "-readonly", "-header", "-csv", db, sql], stdout=out)))
    for table, writer in writers:
        if writer.wait() != 0:
            raise Failure(f"sqlite3 could not write {table} of {db}")
    print(f"importing channel-{name} into the server ...", file=sys.stderr, flush=True)
    res = run([os.path.join(bindir, "velmora-admin"), "import", folder, address], timeout=7200)
    shutil.rmtree(folder)
    m = re.search(rf"{login} \(level 1\) password: (\S+)", res.stdout)
    if not m:
        raise Failure("velmora-admin import printed no password for the imported user")
    run([PSQL, "-X", "-q", "-d", address, "-c", "analyze"])
    fd = os.open(login_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(f"{login}\n{m.group(1)}\n")
    return address, login_file


def server_operations(bindir, set_name, db, address, login_file, tmp, gui_env):
    """The operations of set_operations on the server, each beside the strongest psql answer:
    the first page alone, the count alone, the keys by a join, the last page, the summary table,
    COPY of the export's rows."""
    ui = os.path.join(bindir, "velmora-bench-ui")
    folder = os.path.join(tmp, f"program-server-{set_name}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "UserDefault.ini"), "w") as f:
        # The address without a user: the bench logs in as the login of its login file.
        f.write("[UserDefault]\nDataBaseFilePath=" + re.sub(r"//[^@]+@", "//", address) + "\n")
    env = dict(gui_env, VELMORA_BENCH_LOGIN=login_file)
    structure = psql_rows(address, 'select 结构名称 from 成员 group by 1 order by count(*) desc, 1 limit 1')[0][0]
    purchases = int(psql_rows(address, "select count(*) from 物流")[0][0])
    ops = []
    label = lambda what: f"{what} in psql"
    window_targets = dict(ms=WINDOW_MS, blocked_ms=BLOCKED_MS)

    def program(*args):
        def go():
            res = run([ui, folder, *args], env=env)
            return res, res.ms("time_ms")
        return go

    def reference_psql(sql):
        def go():
            res = run([PSQL, "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", address, "-c", sql],
                      stdout_to=os.devnull)
            return res, res.wall_ms
        return go

    def verify_sums(source, columns):
        def verify(p, refs):
            sums = ", ".join(f"coalesce(sum({c}), 0)" for c in columns)
            got = psql_rows(address, f"select count(*), {sums} from {source}")[0]
            same("rows", p.keys["rows"], got[0])
            for c, value in zip(columns, got[1:]):
                same(f"sum of {c}", p.keys["sum_" + c.strip('"')], number_text(value))
        return verify

    def page_and_count(count_sql, page_sql, count=True, extra=None):
        refs = [Reference(label("first page alone"), reference_psql(f"{page_sql} limit {FIRST_PAGE}"),
                          dict(window_targets, **(extra or {})), None, "first page")]
        if count:
            refs.append(Reference(label("count alone"), reference_psql(count_sql),
                                  dict(ratio=COUNT_RATIO) if set_name.startswith("10m") else {}, "count_ms", "count known"))
        return refs

    logs = [("物流", "frmViewPJ", "物流统计 (frmViewPJ, every column)", "*", ['"ID"', "采购数量", "总利润"]),
            ("资金流", "frmViewPJ1", "资金流 (frmViewPJ1)", "总利润, 每台利润, 采购数量, 进货日期, 结构名称", ["采购数量", "总利润"]),
            ("信息流", "frmViewPJ2", "信息流 (frmViewPJ2)", "总利润, 每台利润, 采购数量, 进货日期, 地区", ["采购数量", "总利润"])]
    for item, window, title, columns, sums in logs:
        ops.append(Operation(
            set_name, f"open {title}: the whole log, {purchases:,} rows", program("open", item, window, "DataGrid1"),
            page_and_count("select count(*) from 物流", f'select {columns} from "v物流Log"'),
            verify_sums('"v物流Log"', sums), window_targets))
    for item, window, table in (("mnu_AddFolder", "frm渠道结构", "渠道结构"), ("渠道成员管理", "frm成员", "成员"),
                                ("成员进货", "frm物流", "物流"), ("成员评价管理", "frm成员评价", "成员评价")):
        rows = int(psql_rows(address, f"select count(*) from {table}")[0][0])
        extra = dict(peak_mb=PURCHASES_WINDOW_MB) if table == "物流" else None
        ops.append(Operation(
            set_name, f"open the record window {window} ({rows:,} rows)", program("open", item, window, "grdDataGrid"),
            page_and_count(f"select count(*) from {table}", f"select * from {table}", count=table == "物流", extra=extra),
            verify_sums(table, ['"ID"']), window_targets))
    ops.append(Operation(
        set_name, f"刷新 in frm物流 ({purchases:,} rows)", program("refresh"),
        [Reference(label("first page alone"), reference_psql(f"select * from 物流 limit {FIRST_PAGE}"), None, None, "first page")],
        verify_sums("物流", ['"ID"']), window_targets))

    def verify_last(p, refs):
        count, last = psql_rows(address, 'select count(*), max("ID") from 物流')[0]
        same("rows", p.keys["rows"], count)
        same("the last row's ID", p.keys["last_ID"], last)
    ops.append(Operation(
        set_name, f"Ctrl+End in frm物流 ({purchases:,} rows)", program("last"),
        [Reference(label("last page alone"), reference_psql(f'select * from 物流 order by "ID" desc limit {FIRST_PAGE}'),
                   dict(ms=WINDOW_MS, ratio=WINDOW_RATIO, blocked_ms=BLOCKED_MS), None, "the last row shown"),
         Reference(label("count + last page"),
                   reference_psql(f'select count(*) from 物流; select * from 物流 order by "ID" desc limit {FIRST_PAGE}'),
                   dict(ratio=1.5), "complete_ms", "every key read")],
        verify_last, window_targets))

    # The structure click: the first page of its purchases alone, and its keys by the best join
    # written by hand (the structure's first members of their names, their purchases by name).
    where = f"结构名称 = {quoted(structure)}"
    group_rows = int(psql_rows(address, f'select count(*) from "v物流Log" where {where}')[0][0])
    keys_join = ('select l."ID" from 物流 as l join 成员 as m on m.成员名称 = l.成员名称'
                 f" where m.{where} and not exists (select 1 from 成员 as m1"
                 ' where m1.成员名称 = m.成员名称 and m1."ID" < m."ID") order by l."ID"')
    ops.append(Operation(
        set_name, f"click {structure} in 年利润统计: its {group_rows:,} purchases of every year", program("group", structure),
        [Reference(label("first page alone"), reference_psql(f'select * from "v物流Log" where {where} limit {FIRST_PAGE}'),
                   None, None, "first page"),
         Reference(label("the keys by a join"), reference_psql(keys_join), {}, "complete_ms", "every key read")],
        verify_sums(f'"v物流Log" where {where}', ['"ID"', "采购数量"]), window_targets))

    yearly_sql = (
        "select sum(q * p), sum(q) from (select t.采购数量 as q, s.每台利润 as p from 成员年度采购 as t"
        " join 成员 as m on m.成员名称 = t.成员名称"
        ' and not exists (select 1 from 成员 as m1 where m1.成员名称 = m.成员名称 and m1."ID" < m."ID")'
        " left join 渠道结构 as s on s.渠道结构 = m.结构名称"
        ' and not exists (select 1 from 渠道结构 as s1 where s1.渠道结构 = s.渠道结构 and s1."ID" < s."ID")'
        f" where t.年 = {YEAR} and m.结构名称 is not null) as x")

    def verify_yearly(p, refs):
        profit, quantity = psql_rows(address, yearly_sql)[0]
        text = p.keys["text"]
        same("profit", re.search(r"盈利: ([^|]*)", text).group(1), number_text(profit))
        same("quantity", re.search(r"销售数量: ([^|]*)", text).group(1), number_text(quantity))
    ops.append(Operation(
        set_name, f"yearly totals of all structures, {YEAR} (年利润统计, 全部)", program("yearly", str(YEAR)),
        [(label("the per-member-per-year table by a join"), reference_psql(yearly_sql), None)],
        verify_yearly, dict(ms=300, ratio=1.2, blocked_ms=BLOCKED_MS)))

    elimination_sql = (
        'select m.成员名称 from "v物流成员" as m left join 成员年度采购 as t'
        f" on t.成员名称 = m.成员名称 and t.年 = {YEAR}"
        f" where m.{where} and m.年 = {YEAR} and coalesce(t.采购数量, 0) < m.年销售底线")

    def verify_elimination(p, refs):
        names = sorted(r[0] for r in psql_rows(address, elimination_sql))
        same("members listed", p.keys["members"], str(len(names)))
        same("the members listed", p.keys["members_sha1"], hashlib.sha1("\n".join(names).encode()).hexdigest())
    members = int(psql_rows(address, f"select count(*) from 成员 where {where}")[0][0])
    ops.append(Operation(
        set_name, f"elimination list of {structure} ({members:,} members), {YEAR} (成员淘汰统计, 类别统计)",
        program("elimination", structure, str(YEAR)),
        [(label("the per-member-per-year table"), reference_psql(elimination_sql), None)],
        verify_elimination, dict(ms=100, ratio=1.2, blocked_ms=BLOCKED_MS)))

    for column, index in (("采购数量", False), ("进货日期", True)):
        def verify_sort(p, refs, column=column):
            count, low = psql_rows(address, f'select count(*), min({column}) from "v物流Log"')[0]
            same("rows", p.keys["rows"], count)
            for key in ("first", "first_sorted"):
                shown = number_text(p.keys[key]) if column == "采购数量" else p.keys[key]
                same(f"the {key} value", shown, number_text(low) if column == "采购数量" else low)
        ops.append(Operation(
            set_name, f"sort 资金流's whole log by {column}, a heading click: {purchases:,} rows", program("sort", column),
            [Reference(label("the first page of the order"),
                       reference_psql(f'select "ID", {column} from 物流 order by {column}, "ID" limit {FIRST_PAGE}'),
                       dict(ms=WINDOW_MS if index else SORT_FIRST_MS, blocked_ms=BLOCKED_MS), None, "the sorted first page"),
             Reference(label("the base table's column ordered"),
                       reference_psql(f'select "ID", {column} from 物流 order by {column}'),
                       dict(ms=SORT_MS, blocked_ms=BLOCKED_MS, peak_mb=SORT_MB), "complete_ms", "the whole order")],
            verify_sort, {}))

    # The export: the rows by COPY, and the same bare libxlsxwriter program as on SQLite writing
    # the same rows (which it reads from the set's file): the spreadsheet writer's share.
    range_sql = f"进货日期 between '{YEAR}-01-01 00:00:00' and '{YEAR}-12-31 23:59:00'"
    export_sql = f'select 总利润, 每台利润, 采购数量, 进货日期, 结构名称 from "v物流Log" where {range_sql}'
    sqlite_export = f"select 总利润, 每台利润, 采购数量, 进货日期, 结构名称 from v物流Log where {range_sql}"
    export_rows = int(psql_rows(address, f"select count(*) from ({export_sql}) as e")[0][0])
    written = {}

    def export_program():
        res = run([ui, folder, "export", str(YEAR)], env=dict(env, TMPDIR=tmp))
        written["program"] = res.keys["path"]
        return res, res.ms("time_ms")

    def export_reference():
        copy, copy_ms = reference_psql(f"copy ({export_sql}) to stdout")()
        out = os.path.join(tmp, "libxlsxwriter-server.xlsx")
        res = run([os.path.join(bindir, "xlsx-reference"), "--stream", db, sqlite_export, out])
        written["reference"] = out
        return res, copy_ms + res.ms("time_ms")

    def verify_export(p, refs):
        same("rows exported", p.keys["rows"], str(export_rows))
        same("the cells", cell_digest(written["program"]), cell_digest(written["reference"]))
    ops.append(Operation(
        set_name, f"export {YEAR}'s log from 资金流 (打印): {export_rows:,} rows x 5 columns", export_program,
        [("COPY of the rows in psql + the bare libxlsxwriter program writing them", export_reference, None)],
        verify_export, dict(ratio=1.2, blocked_ms=BLOCKED_MS, progress=True)))
    return ops


# ---------------------------------------------------------------- running

def shown_command(cmd, stdout_to, tmp, password):
    """A command as RESULTS.md shows it: the temporary folder and the password as placeholders."""
    words = []
    for w in cmd:
        w = w.replace(tmp, "$TMP").replace(password, "$PASSWORD") if password else w.replace(tmp, "$TMP")
        if w == SQLITE:
            w = "sqlite3"
        words.append(w if re.fullmatch(r"[\w@%+=:,./$-]+", w) else "'" + w.replace("'", "'\\''") + "'")
    line = " ".join(words)
    return line + (" > /dev/null" if stdout_to == os.devnull else "")


def spread(values):
    """median (min–max) of a list of milliseconds."""
    if not values:
        return "-"
    return f"{statistics.median(values):.1f} ({min(values):.1f}–{max(values):.1f})"


def measure(op, runs):
    """Alternates program and references runs times (after one untimed warm-up run of each)."""
    samples = {"program": [], **{ref.label: [] for ref in op.references}}
    program_keys = []
    rss = {"program": 0, **{ref.label: 0 for ref in op.references}}
    global RECORDED, RESULTS_WANTED
    first_program, first_refs = None, []
    for i in range(runs + 1):
        RECORDED = [] if i == 0 else None
        RESULTS_WANTED = "1" if i == 0 else "0"
        res, ms = op.program()
        if i == 0:
            first_program = res
        else:
            samples["program"].append(ms)
            program_keys.append(res.keys)
        rss["program"] = max(rss["program"], res.rss_kb)
        for ref in op.references:
            if ref.go is None:
                continue
            r, rms = ref.go()
            if i == 0:
                first_refs.append(r)
            else:
                samples[ref.label].append(rms)
            rss[ref.label] = max(rss[ref.label], r.rss_kb)
        if i == 0:
            op.commands = RECORDED
            RECORDED = None
            op.verify(first_program, first_refs)
    key_medians = {}
    for key in (program_keys[0] if program_keys else {}):
        try:
            key_medians[key] = statistics.median(float(k[key]) for k in program_keys)
        except (ValueError, KeyError):
            pass
    op.key_medians = key_medians
    blocked = [float(k["blocked_ms"]) for k in program_keys if "blocked_ms" in k]
    progress = all(k.get("progress_shown") == "1" for k in program_keys) if program_keys else False
    if op.excluding:
        key = op.excluding[0]
        samples["program_excluding"] = [ms - float(k[key]) for ms, k in zip(samples["program"], program_keys)]
    # The program's figure each reference stands beside.
    for ref in op.references:
        if ref.key:
            samples["program:" + ref.key] = [float(k[ref.key]) for k in program_keys]
    return samples, rss, blocked, progress


def judge(targets, program, reference, blocked, peak_mb, progress):
    """(within, target text, ratio text) for the medians of program and reference (empty: none)."""
    ok, parts = True, []
    p = statistics.median(program)
    r = statistics.median(reference) if reference else None
    if "ms" in targets:
        ok &= p <= targets["ms"]
        parts.append(f"<= {targets['ms']} ms")
    if "ratio" in targets and r:
        ok &= p <= targets["ratio"] * r
        parts.append(f"<= {targets['ratio']:g}x")
    if "blocked_ms" in targets:
        ok &= bool(blocked) and max(blocked) <= targets["blocked_ms"]
        parts.append(f"blocked <= {targets['blocked_ms']} ms")
    if "peak_mb" in targets:
        ok &= peak_mb <= targets["peak_mb"]
        parts.append(f"peak <= {targets['peak_mb']} MB")
    if targets.get("progress"):
        ok &= progress
        parts.append("progress shown" + ("" if progress else " (not seen)"))
    return ok, "; ".join(parts), f"{p / r:.2f}" if r else "-"


def start_display(kind):
    """The display the window benches run on: a private Xvfb server, or Qt's offscreen platform."""
    env = dict(os.environ)
    runtime = tempfile.mkdtemp(prefix="velmora-bench-xdg-")
    os.chmod(runtime, 0o700)
    env["XDG_RUNTIME_DIR"] = runtime
    if kind == "xvfb" and shutil.which("Xvfb"):
        # Xvfb picks a free display itself and writes its number to the pipe once it listens.
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                                   "-nolisten", "tcp"],
                                  pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            server.kill()
            raise Failure("Xvfb did not start")
        env["DISPLAY"] = f":{number}"
        env["QT_QPA_PLATFORM"] = "xcb"
        return env, server, "Xvfb (xcb platform)"
    env["QT_QPA_PLATFORM"] = "offscreen"
    return env, None, "Qt offscreen platform"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sets", default=",".join(FULL_SETS))
    ap.add_argument("--only", help="only the operations whose name matches this regular expression")
    ap.add_argument("--display", choices=("xvfb", "offscreen"), default="xvfb")
    ap.add_argument("--markdown")
    ap.add_argument("--engine", choices=("sqlite", "postgres"), default="sqlite",
                    help="postgres: the SQLite operations and the same on the server of VELMORA_TEST_PG, one table each")
    ap.add_argument("--set-file", action="append", default=[], metavar="NAME=PATH",
                    help="the set NAME read in place from PATH (never written; its admin password in the .password"
                         " file beside it), instead of the one generated under --data; no gaps set is made of it")
    ap.add_argument("--server-only", action="store_true",
                    help="with --engine postgres: only the server's operations")
    ap.add_argument("--server-keep", metavar="FOLDER",
                    help="with --engine postgres: keep the imported sets' login files in FOLDER and take a set"
                         " already imported on the server as it is")
    args = ap.parse_args()
    set_files = dict(item.split("=", 1) for item in args.set_file)

    runs = 1 if args.smoke else max(1, args.runs)
    display = "offscreen" if args.smoke else args.display
    sizes = SMOKE_SETS if args.smoke else {k: FULL_SETS[k] for k in args.sets.split(",")}
    if args.smoke:
        shutil.rmtree(args.data, ignore_errors=True)  # tiny sets: made afresh from today's schema
    sets = {}
    for name, size in sizes.items():
        if name in set_files:
            path = set_files[name]
            sets[name] = (path, open(path[:-len(".db")] + ".password").read().strip())
            continue
        sets[name] = ensure_set(args.bin, args.data, name, size)
        if not args.smoke:
            sets[f"{name}-gaps"] = (ensure_gaps(args.data, name, sets[name][0]), sets[name][1])
    tmp = tempfile.mkdtemp(prefix="velmora-bench-")
    gui_env, server, display_text = start_display(display)
    try:
        ops = []
        first_db, first_password = next(iter(sets.values()))
        if not (args.server_only and args.engine == "postgres"):
            for name, (db, _) in sets.items():
                ops += set_operations(args.bin, name, db, tmp, gui_env)
            ops += startup_operations(args.bin, first_db, first_password, tmp, gui_env)
        for op in ops:
            op.engine = "SQLite"
        if args.engine == "postgres":
            server_box = Server()
            version = psql_rows(server_box.admin, "show server_version")[0][0]
            for name, (db, _) in sets.items():
                if name.endswith("-gaps"):
                    continue  # the gaps are the file's matter: the server's keys read by one statement
                address, login_file = ensure_server_set(args.bin, server_box, name, db, tmp, args.server_keep)
                for op in server_operations(args.bin, name, db, address, login_file, tmp, gui_env):
                    op.engine = f"PostgreSQL {version.split()[0]}"
                    ops.append(op)
        if args.only:
            ops = [op for op in ops if re.search(args.only, op.name)]
        commands, notes = [], []
        header = ["| Set | Operation | Reference | Program ms | Reference ms | Ratio | Longest block ms | Program peak MB | Target | Within |",
                  "|---|---|---|---:|---:|---:|---:|---:|---|---|"]
        lines = []
        engine_shown = None
        all_within = True
        for op in ops:
            if op.engine != engine_shown:
                if args.engine == "postgres":
                    lines += ([""] if lines else []) + [f"### {op.engine}", ""]
                lines += header
                engine_shown = op.engine
            samples, rss, blocked, progress = measure(op, runs)
            print(f"measured: {op.set_name} {op.name}", file=sys.stderr, flush=True)
            if op.notes and not args.smoke:
                notes.append(f"{op.name}: {op.notes(op.key_medians)}")
            commands.append(f"# {op.engine}, {op.set_name}: {op.name}")
            commands.extend(shown_command(c, out, tmp, first_password) for c, out in op.commands)
            peak_mb = rss["program"] / 1024
            for ref in op.references:
                targets = op.targets if ref.targets is None else ref.targets
                label = ref.label
                name = op.name + (f": {ref.what}" if ref.what else "")
                program = samples["program:" + ref.key] if ref.key else samples["program"]
                rows = [(name, program, not op.excluding)]
                if op.excluding:
                    rows.append((f"{name}, without {op.excluding[1]}", samples["program_excluding"], True))
                for row_name, program_ms, binding in rows:
                    ok, target, ratio = judge(targets, program_ms, samples[label], blocked, peak_mb, progress)
                    if not binding:
                        target += " (shown; the row below binds)"
                    all_within = all_within and (ok or not binding)
                    lines.append(f"| {op.set_name} | {row_name} | {label} | {spread(program_ms)} | {spread(samples[label])} | "
                                 f"{ratio} | {max(blocked) if blocked else 0:.0f} | {peak_mb:.0f} | {target} | "
                                 f"{'yes' if ok else '**NO**'} |")
        table = "\n".join(lines)
        if args.smoke:
            print("every bench ran and gave the same results as its reference (timings of tiny sets mean nothing)")
            return 0
        print(table)
        for note in notes:
            print("\n" + note)
        print(f"\nmedian (min–max) of {runs} alternating runs; windows on {display_text}")
        if args.markdown:
            with open(args.markdown, "w") as f:
                f.write(table + "\n")
                for note in notes:
                    f.write(f"\n{note}\n")
                f.write(f"\nMedian (min–max) of {runs} alternating runs each; windows on {display_text}.\n")
                f.write("\nThe commands of one run of each operation ($TMP is the runner's temporary folder):\n\n```\n")
                f.write("\n".join(commands) + "\n```\n")
        return 0 if all_within else 1
    finally:
        if server:
            server.send_signal(signal.SIGTERM)
            server.wait()
        shutil.rmtree(tmp, ignore_errors=True)
        shutil.rmtree(gui_env["XDG_RUNTIME_DIR"], ignore_errors=True)
        for name in os.listdir(args.data):
            if name.startswith("work-save-"):
                os.remove(os.path.join(args.data, name))


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print(f"bench: {e}", file=sys.stderr)
        sys.exit(1)
