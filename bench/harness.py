#!/usr/bin/env python3
"""Runs every benchmark beside its reference and prints one table.

Each operation runs through the program's own code (a bench program linking the program's
libraries) and through its reference; the two alternate, program first, and the table shows the
median of the runs, their ratio, the target and the peak memory (maximum resident set size, as
the kernel reports it for each finished process). Before the timed runs each pair is run once and
their results are compared: the same row count and sums, the same member list, the same cells.

    harness.py --bin DIR --data DIR [--runs N] [--markdown FILE]   full sizes
    harness.py --smoke --bin DIR --data DIR                        tiny sets, results only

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
PYTHON = "/usr/bin/python3"  # the interpreter that imports the distribution's openpyxl
HERE = os.path.dirname(os.path.abspath(__file__))

FULL_SETS = {
    # A third of the members in each of the two largest structures: 10,000 members each.
    "channel-1m": dict(members=33334, purchases=1_000_000, years=3, seed=9),
    "channel-100k": dict(members=3334, purchases=100_000, years=3, seed=9),
}
SMOKE_SETS = {
    "channel-1m": dict(members=60, purchases=3000, years=3, seed=9),
    "channel-100k": dict(members=40, purchases=500, years=3, seed=9),
}
YEAR = 2009  # the middle one of the generated years, 2008 to 2010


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


GNU_TIME = "/usr/bin/time"


def run(cmd, env=None, stdout_to=None, timeout=600):
    """Runs cmd, returns a Result. stdout_to: None to capture, or a path (e.g. /dev/null).

    The peak memory comes from GNU time, which starts cmd from its own small process: a process
    forked straight from this interpreter would carry the interpreter's resident pages in its
    high-water mark across exec."""
    if RECORDED is not None:
        RECORDED.append((list(cmd), stdout_to))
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


# ---------------------------------------------------------------- data sets

def ensure_set(bindir, datadir, name, size):
    """Generates the set once; a changed size, generator or schema makes it again. Returns (path,
    admin password)."""
    os.makedirs(datadir, exist_ok=True)
    db = os.path.join(datadir, name + ".db")
    stamp = os.path.join(datadir, name + ".args")
    wanted = " ".join(f"--{k} {v}" for k, v in size.items())
    # A set made by another generator or schema is made again.
    digest = hashlib.sha1()
    for source in ("tools/ChannelGenerator.cpp", "src/data/Schema.cpp"):
        path = os.path.join(HERE, "..", source)
        if os.path.exists(path):
            digest.update(open(path, "rb").read())
    stamp_text = f"{wanted} {digest.hexdigest()}"
    if os.path.exists(db) and os.path.exists(stamp) and open(stamp).read().strip() == stamp_text:
        return db, open(os.path.join(datadir, name + ".password")).read().strip()
    for suffix in (".db", ".args", ".password"):
        if os.path.exists(os.path.join(datadir, name + suffix)):
            os.remove(os.path.join(datadir, name + suffix))
    print(f"generating {name} ({wanted}) ...", file=sys.stderr, flush=True)
    res = run([os.path.join(bindir, "velmora-admin"), "generate", *wanted.split(), db], timeout=3600)
    m = re.search(r"admin password: (\S+)", res.stdout)
    if not m:
        raise Failure("velmora-admin generate printed no password")
    with open(os.path.join(datadir, name + ".password"), "w") as f:
        f.write(m.group(1) + "\n")
    with open(stamp, "w") as f:
        f.write(stamp_text + "\n")
    return db, m.group(1)


def table_bytes(db, table):
    """The bytes of the table's b-tree pages in the file (not its indexes), from dbstat."""
    rows = sqlite_rows(db, f"select sum(pgsize) from dbstat where name = '{table}'")
    return int(rows[0][0])


# ---------------------------------------------------------------- operations

class Operation:
    """A program command and its references, with how each is timed and how results compare."""

    def __init__(self, name, target, program, references, verify, notes=None, excluding=None, memory_bound=None):
        self.name = name
        self.target = target          # (kind, bound): ("ratio", 2.0) or ("faster", 5.0)
        self.program = program        # () -> Result, ms
        self.references = references  # [(label, () -> (Result, ms), target)]
        self.verify = verify          # (program Result, [reference Result]) -> None
        self.commands = []            # the commands of one program run and one of each reference
        self.notes = notes            # ({key: median over the program's runs}) -> text, or None
        # (key, what): a further row with the program's time less its own report key in each run,
        # for a cost that is set on purpose and not by the program's speed. The target then binds
        # that row; the row of the whole time is shown beside it.
        self.excluding = excluding
        self.memory_bound = memory_bound  # (bytes, what): the program's peak must stay within


def elimination_sql(structure, year):
    first, end = f"{year:04d}-01-01 00:00:00", f"{year + 1:04d}-01-01 00:00:00"
    return (
        "select m.成员名称 from v物流成员 as m left join"
        " (select 成员名称, sum(采购数量) as s from 物流"
        f"  where 进货日期 >= '{first}' and 进货日期 < '{end}' group by 成员名称) as p"
        " on p.成员名称 = m.成员名称"
        f" where m.结构名称 = '{structure}' and m.年 = {year} and coalesce(p.s, 0) < m.年销售底线"
    )


def printed_sql(bench, *args):
    return run([bench, "--sql", *args]).keys["sql"]


def read_cells(path):
    """Every cell of the first sheet of an .xlsx as (row, column) -> text; inline and shared
    strings compare the same, numbers as number_text."""
    ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    cells = {}
    with zipfile.ZipFile(path) as z:
        shared = []
        if "xl/sharedStrings.xml" in z.namelist():
            root = ElementTree.fromstring(z.read("xl/sharedStrings.xml"))
            shared = ["".join(t.text or "" for t in si.iter(ns + "t")) for si in root.iter(ns + "si")]
        sheets = sorted(n for n in z.namelist() if re.match(r"xl/worksheets/sheet\d+\.xml$", n))
        with z.open(sheets[0]) as sheet:
            for _, c in ElementTree.iterparse(sheet):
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
                cells[c.get("r")] = value
                c.clear()
    return cells


def operations(bindir, sets, tmp, gui_env):
    bench = os.path.join(bindir, "velmora-bench")
    big, password = sets["channel-1m"]
    small, _ = sets["channel-100k"]
    structure = sqlite_rows(big, "select 结构名称 from 成员 group by 1 order by count(*) desc, 1 limit 1")[0][0]
    members_of_structure = int(sqlite_rows(big, f"select count(*) from 成员 where 结构名称 = '{structure}'")[0][0])
    purchases = int(sqlite_rows(big, "select count(*) from 物流")[0][0])
    ops = []

    def program(cmd, key="time_ms", env=None):
        def go():
            res = run(cmd, env=env)
            return res, res.ms(key)
        return go

    def reference_cli(db, sql):
        def go():
            res = run([SQLITE, "-readonly", db, sql], stdout_to=os.devnull)
            return res, res.wall_ms
        return go

    # 1. The purchases window's set in its grid.
    def verify_grid(p, refs):
        count, ids, quantity = sqlite_rows(big, "select count(*), total(ID), total(采购数量) from 物流")[0]
        same("rows", p.keys["rows"], count)
        same("rows in the grid's model", p.keys["model_rows"], count)
        same("sum of ID", p.keys["sum_ID"], number_text(ids))
        same("sum of 采购数量", p.keys["sum_采购数量"], number_text(quantity))
    table_bytes_in_file = table_bytes(big, "物流")
    memory_bound = (3 * table_bytes_in_file, f"3x the table's {table_bytes_in_file / 1e6:.1f} MB in the file")
    ops.append(Operation(
        f"open select * from 物流 ({purchases:,} rows) into the grid",
        ("ratio", 2.0),
        program([bench, "grid", big], env=gui_env),
        [("sqlite3 select * from 物流 > /dev/null", reference_cli(big, "select * from 物流"), None)],
        verify_grid,
        memory_bound=memory_bound))

    # The same set as the whole purchases window opens it: grid, bound boxes, pick list of members.
    folder = os.path.join(tmp, "program-folder")
    os.makedirs(folder, exist_ok=True)
    os.symlink(os.path.abspath(big), os.path.join(folder, "Data.mdb"))

    def verify_window(p, refs):
        count, ids, quantity = sqlite_rows(big, "select count(*), total(ID), total(采购数量) from 物流")[0]
        same("rows", p.keys["rows"], count)
        same("sum of ID", p.keys["sum_ID"], number_text(ids))
    ops.append(Operation(
        f"open the purchases window (frm物流) whole over {purchases:,} rows",
        ("ratio", 2.0),
        program([bench, "window", folder], env=gui_env),
        [("sqlite3 select * from 物流 > /dev/null", reference_cli(big, "select * from 物流"), None)],
        verify_window,
        memory_bound=memory_bound))

    # 2. The purchase log of one structure over one year.
    days = (f"{YEAR}-01-01", f"{YEAR}-12-31")
    log_sql = printed_sql(bench, "purchase-log", big, structure, *days)

    def verify_log(p, refs):
        count, profit, quantity = sqlite_rows(
            big, f"select count(*), total(总利润), total(采购数量) from ({log_sql})")[0]
        same("rows", p.keys["rows"], count)
        same("sum of 总利润", p.keys["sum_总利润"], number_text(profit))
        same("sum of 采购数量", p.keys["sum_采购数量"], number_text(quantity))
    ops.append(Operation(
        f"purchase log of {structure}, {days[0]} to {days[1]}",
        ("ratio", 1.5),
        program([bench, "purchase-log", big, structure, *days]),
        [("the same SQL in sqlite3", reference_cli(big, log_sql), None)],
        verify_log))

    # 3. The elimination report of the largest structure.
    elim_sql = elimination_sql(structure, YEAR)

    def verify_elimination(p, refs):
        names = sorted(r[0] for r in sqlite_rows(big, elim_sql))
        same("members listed", p.keys["members"], str(len(names)))
        same("the members listed", p.keys["members_sha1"], hashlib.sha1("\n".join(names).encode()).hexdigest())
    ops.append(Operation(
        f"elimination report of {structure} ({members_of_structure:,} members), {YEAR}",
        ("ratio", 2.0),
        program([bench, "elimination", big, structure, str(YEAR)]),
        [("one grouped query in sqlite3", reference_cli(big, elim_sql), None)],
        verify_elimination))

    # 4. The yearly totals of all groups.
    yearly_sql = printed_sql(bench, "yearly", big, str(YEAR))

    def verify_yearly(p, refs):
        profit, quantity = sqlite_rows(big, yearly_sql)[0]
        same("profit", p.keys["profit"], number_text(profit))
        same("quantity", p.keys["quantity"], number_text(quantity))
    ops.append(Operation(
        f"yearly totals of all structures, {YEAR}",
        ("ratio", 1.5),
        program([bench, "yearly", big, str(YEAR)]),
        [("the same sums in sqlite3", reference_cli(big, yearly_sql), None)],
        verify_yearly))

    # 5. The spreadsheet export of the 资金流 view's rows.
    export_sql = printed_sql(bench, "export", small)
    export_rows = int(sqlite_rows(small, f"select count(*) from ({export_sql})")[0][0])
    export_env = dict(os.environ, TMPDIR=tmp)
    written = {}

    def export_program():
        res = run([bench, "export", small], env=export_env)
        written["program"] = res.keys["path"]
        return res, res.ms("time_ms")

    def export_reference(label, cmd):
        def go():
            out = os.path.join(tmp, label + ".xlsx")
            res = run(cmd + [out])
            written[label] = out
            return res, res.ms("time_ms")
        return go

    def verify_export(p, refs):
        program_cells = read_cells(written["program"])
        same("rows written", p.keys["rows"], str(export_rows))
        for label in ("libxlsxwriter", "openpyxl"):
            if label in written:
                reference_cells = read_cells(written[label])
                if program_cells != reference_cells:
                    diff = sorted(set(program_cells.items()) ^ set(reference_cells.items()))[:5]
                    raise Failure(f"the program's cells differ from {label}'s: {diff}")
    ops.append(Operation(
        f"export {export_rows:,} rows x 5 columns to .xlsx",
        ("ratio", 1.3),
        export_program,
        [("minimal C program with libxlsxwriter",
          export_reference("libxlsxwriter", [os.path.join(bindir, "xlsx-reference"), small, export_sql]),
          ("ratio", 1.3)),
         ("openpyxl, write-only",
          export_reference("openpyxl", [PYTHON, os.path.relpath(os.path.join(HERE, "openpyxl_reference.py")),
                                         small, export_sql]),
          ("faster", 5.0))],
        verify_export))

    # 6. The program's start: to the login window, and on to the main window.
    startup = os.path.join(bindir, "velmora-bench-startup")

    def moment(cmd, key):
        def go():
            res = run(cmd, env=gui_env)
            return res, (int(res.keys[key]) - int(res.keys["_spawn_ns"])) / 1e6
        return go
    minimal = ("minimal Qt program showing one window",
               moment([os.path.join(bindir, "bench-minimal-window")], "shown_ns"), None)
    ops.append(Operation(
        "start to the login window shown",
        ("ratio", 1.5),
        moment([startup, folder, password, "--login-only"], "login_shown_ns"),
        [minimal],
        lambda p, refs: None))
    def login_notes(m):
        return (f"the password check alone (argon2id at libsodium's interactive limits, the cost of "
                f"the stored hash) takes {m['password_check_ms']:.1f} ms; the whole start, to the main "
                f"window shown, takes {m['main_ms']:.1f} ms from the start of main().")

    def login_step():
        res = run([startup, folder, password], env=gui_env)
        return res, float(res.keys["login_to_main_ms"])
    ops.append(Operation(
        "log in: from the login window shown to the main window shown",
        ("ratio", 1.5),
        login_step,
        [minimal],
        lambda p, refs: same("password accepted", p.keys.get("password_matches"), "1"),
        login_notes,
        excluding=("password_check_ms", "the password check")))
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


def within(target, program_ms, reference_ms):
    kind, bound = target
    if kind == "ratio":
        return program_ms <= bound * reference_ms
    return reference_ms >= bound * program_ms


def ratio_text(target, program_ms, reference_ms):
    if target[0] == "faster":
        return f"{reference_ms / program_ms:.2f}x faster" if program_ms else "-"
    return f"{program_ms / reference_ms:.2f}" if reference_ms else "-"


def target_text(target):
    kind, bound = target
    return f"<= {bound:g}x" if kind == "ratio" else f">= {bound:g}x faster"


def measure(op, runs):
    """Alternates program and references runs times (after one untimed warm-up run of each)."""
    samples = {"program": [], **{label: [] for label, _, _ in op.references}}
    program_keys = []
    rss = {"program": 0, **{label: 0 for label, _, _ in op.references}}
    global RECORDED
    first_program, first_refs = None, []
    for i in range(runs + 1):
        RECORDED = [] if i == 0 else None
        res, ms = op.program()
        if i == 0:
            first_program = res
        else:
            samples["program"].append(ms)
            program_keys.append(res.keys)
        rss["program"] = max(rss["program"], res.rss_kb)
        for label, go, _ in op.references:
            r, rms = go()
            if i == 0:
                first_refs.append(r)
            else:
                samples[label].append(rms)
            rss[label] = max(rss[label], r.rss_kb)
        if i == 0:
            op.commands = RECORDED
            RECORDED = None
            op.verify(first_program, first_refs)
    medians = {k: statistics.median(v) if v else 0.0 for k, v in samples.items()}
    key_medians = {}
    for key in (program_keys[0] if program_keys else {}):
        try:
            key_medians[key] = statistics.median(float(k[key]) for k in program_keys)
        except (ValueError, KeyError):
            pass
    op.key_medians = key_medians
    if op.excluding:
        key = op.excluding[0]
        medians["program_excluding"] = statistics.median(
            ms - float(k[key]) for ms, k in zip(samples["program"], program_keys))
    return medians, rss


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
    ap.add_argument("--display", choices=("xvfb", "offscreen"), default="xvfb")
    ap.add_argument("--markdown")
    args = ap.parse_args()

    runs = 1 if args.smoke else max(5, args.runs)
    display = "offscreen" if args.smoke else args.display
    sizes = SMOKE_SETS if args.smoke else FULL_SETS
    if args.smoke:
        shutil.rmtree(args.data, ignore_errors=True)  # tiny sets: made afresh from today's schema
    sets = {name: ensure_set(args.bin, args.data, name, size) for name, size in sizes.items()}
    tmp = tempfile.mkdtemp(prefix="velmora-bench-")
    gui_env, server, display_text = start_display(display)
    try:
        ops = operations(args.bin, sets, tmp, gui_env)
        commands = []
        notes = []
        lines = ["| Operation | Reference | Program ms | Reference ms | Ratio | Target | Program peak MB | Reference peak MB | Within |",
                 "|---|---|---:|---:|---:|---|---:|---:|---|"]
        all_within = True
        for op in ops:
            medians, rss = measure(op, runs)
            print(f"measured: {op.name}", file=sys.stderr, flush=True)
            if op.notes and not args.smoke:
                notes.append(f"{op.name}: {op.notes(op.key_medians)}")
            commands.append(f"# {op.name}")
            commands.extend(shown_command(c, out, tmp, sets["channel-1m"][1]) for c, out in op.commands)
            for label, _, ref_target in op.references:
                target = ref_target or op.target
                rows = [(op.name, medians["program"], not op.excluding)]
                if op.excluding:
                    rows.append((f"{op.name}, without {op.excluding[1]}", medians["program_excluding"], True))
                for name, program_ms, binding in rows:
                    ok = within(target, program_ms, medians[label])
                    note = target_text(target)
                    if op.memory_bound:
                        bound, what = op.memory_bound
                        ok = ok and rss["program"] * 1024 <= bound
                        note += f"; peak <= {what} = {bound / 1e6:.1f} MB"
                    if not binding:
                        note += " (shown; the row below binds)"
                    all_within = all_within and (ok or not binding)
                    lines.append(f"| {name} | {label} | {program_ms:.1f} | {medians[label]:.1f} | "
                                 f"{ratio_text(target, program_ms, medians[label])} | {note} | "
                                 f"{rss['program'] / 1024:.1f} | {rss[label] / 1024:.1f} | {'yes' if ok else 'NO'} |")
        table = "\n".join(lines)
        if args.smoke:
            print("every bench ran and gave the same results as its reference (timings of tiny sets mean nothing)")
            return 0
        print(table)
        for note in notes:
            print("\n" + note)
        print(f"\nmedian of {runs} alternating runs; windows on {display_text}")
        if args.markdown:
            with open(args.markdown, "w") as f:
                f.write(table + "\n")
                for note in notes:
                    f.write(f"\n{note}\n")
                f.write(f"\nMedian of {runs} alternating runs each; windows on {display_text}.\n")
                f.write("\nThe commands of one run of each operation ($TMP is the runner's temporary folder):\n\n```\n")
                f.write("\n".join(commands) + "\n```\n")
        return 0 if all_within else 1
    finally:
        if server:
            server.send_signal(signal.SIGTERM)
            server.wait()
        shutil.rmtree(tmp, ignore_errors=True)
        shutil.rmtree(gui_env["XDG_RUNTIME_DIR"], ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print(f"bench: {e}", file=sys.stderr)
        sys.exit(1)
