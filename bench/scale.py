#!/usr/bin/env python3
"""Scale benchmark of the converter against a floor that does only the library's share.

For each input format it writes an N-task file, converts it with zuv-convert and with the
matching floor program (pugixml parse and write, or an RFC 4180 reader and pugixml write),
interleaved, and prints the median times, their ratio and the peak memory against the input's
size. The outputs' SHA-256 sums go to hashes.txt in the work folder, so that two builds can be
shown to write the same bytes.

    python3 bench/scale.py [--sizes 100000,1000000] [--runs 3] [--formats opml_nested,...]
                           [--build build/bench] [--work /tmp/zuv-scale] [--generate-only]
"""

import argparse
import hashlib
import os
import random
import resource
import statistics
import subprocess
import sys
import time

DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
CONVERTER_ARGS = ["--now=2024-06-01T12:00:00", "--sequential-guids", "--locale=C"]


def rfc822(rng):
    # Day names need not match the date: the reader checks only that one is there.
    return "%s, %02d %s %d %02d:%02d:00 GMT" % (
        DAYS[rng.randrange(7)], rng.randint(1, 28), MONTHS[rng.randrange(12)], rng.randint(2020, 2026),
        rng.randrange(24), rng.randrange(60))


def xml_escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("\n", "&#10;").replace("\r", "&#13;"))


def outline_attrs(rng, i, folder):
    a = [("text", "Task %d <%s>" % (i, "x" * (i % 7)))]
    if folder:
        a.append(("IsFolder", "true"))
    else:
        if i % 3 == 0:
            a.append(("_note", "First line of %d\r\nSecond & last line\r\n" % i))
        if i % 5 == 0:
            a.append(("_status", "checked"))
            a.append(("Completion", rfc822(rng)))
        if i % 2 == 0:
            a.append(("DueDateTime", rfc822(rng)))
            a.append(("StartDateTime", rfc822(rng) if i % 4 == 0 else ""))
        if i % 11 == 0:
            a.append(("ReminderDateTime", rfc822(rng)))
        if i % 4 == 1:
            a.append(("Importance", str(50 + i % 150)))
            a.append(("Urgency", str(i % 100)))
            a.append(("Effort", str(i % 80)))
        if i % 7 == 0:
            a.append(("Category", "Office, Errand %d" % (i % 9)))
        if i % 13 == 0:
            a.append(("Flag", "Flag %d" % (i % 4)))
        if i % 17 == 0:
            a.append(("Starred", "true"))
            a.append(("TextTag", "tag%d" % (i % 5)))
    a.append(("created", rfc822(rng)))
    return " ".join('%s="%s"' % (k, xml_escape(v)) for k, v in a)


def write_opml(path, n, flat):
    rng = random.Random(n * 2 + flat)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n  <head>\n'
                '    <title>Scale</title>\n  </head>\n  <body>\n')
        if flat:
            f.write('    <outline text="All">\n')
            for i in range(1, n):
                f.write("      <outline %s/>\n" % outline_attrs(rng, i, False))
            f.write("    </outline>\n")
        else:
            # Folders of ten folders of ten tasks.
            i = 0
            while i < n:
                f.write("    <outline %s>\n" % outline_attrs(rng, i, True))
                i += 1
                for _ in range(10):
                    if i >= n:
                        break
                    f.write("      <outline %s>\n" % outline_attrs(rng, i, True))
                    i += 1
                    for _ in range(10):
                        if i >= n:
                            break
                        f.write("        <outline %s/>\n" % outline_attrs(rng, i, False))
                        i += 1
                    f.write("      </outline>\n")
                f.write("    </outline>\n")
        f.write("  </body>\n</opml>\n")


def csv_field(text):
    return '"' + text.replace('"', '""') + '"'


def iso(rng):
    return "%d-%02d-%02dT%02d:%02d:00+0000" % (rng.randint(2020, 2026), rng.randint(1, 12), rng.randint(1, 28),
                                                rng.randrange(24), rng.randrange(60))


def write_ticktick(path, n):
    rng = random.Random(n)
    zones = ["Europe/Berlin", "Asia/Tokyo", "America/New_York", "UTC", ""]
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write('"Date: 2024-03-15+0000"\n"Version: 7.1"\n"Status: \n0 Normal\n1 Completed\n2 Archived"\n')
        f.write('"Folder Name","List Name","Title","Kind","Tags","Content","Start Date","Due Date","Reminder",'
                '"Repeat","Priority","Status","Created Time","Completed Time","Timezone","Is All Day","taskId",'
                '"parentId"\n')
        for i in range(1, n + 1):
            parent = str(i - 1) if i % 10 != 1 and i % 3 == 0 else ""
            status = "2" if i % 9 == 0 else ("1" if i % 5 == 0 else "0")
            row = [
                "Folder %d" % (i % 7), "List %d" % (i % 23), "Task %d, \"quoted\"" % i,
                "TEXT" if i % 8 else "NOTE", "office, tag%d" % (i % 5) if i % 4 == 0 else "",
                "Line one of %d\nLine two" % i if i % 3 == 0 else "",
                iso(rng) if i % 4 == 0 else "", iso(rng) if i % 2 == 0 else "",
                "-PT30M\nPT0S" if i % 6 == 0 else "", "FREQ=WEEKLY;INTERVAL=2" if i % 19 == 0 else "",
                str([0, 1, 3, 5][i % 4]), status, iso(rng), iso(rng) if status != "0" else "",
                zones[i % len(zones)], "true" if i % 2 else "false", str(i), parent,
            ]
            f.write(",".join(csv_field(c) for c in row) + "\n")


def write_todoist(path, n):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("TYPE,CONTENT,PRIORITY,INDENT,AUTHOR,RESPONSIBLE,DATE,DATE_LANG,TIMEZONE\n")
        indent = 1
        for i in range(n):
            if i % 10 == 0:
                indent = 1
            elif i % 10 in (1, 5):
                indent = 2
            elif i % 10 in (2, 6):
                indent = 3
            f.write('task,"Task %d, with a comma",%d,%d,Ann (1),,,en,Europe/Berlin\n' % (i, 1 + i % 4, indent))
            if i % 4 == 0:
                f.write('note,"Note of %d, ""quoted""",,,Ann (1),,,,\n' % i)
            if i % 1000 == 999:
                f.write("\nsection,Later %d,,,,,,,\n" % i)


FORMATS = {
    # name: (input suffix, floor program)
    "opml_nested": (".opml", "floor_xml"),
    "opml_flat": (".opml", "floor_xml"),
    "ticktick": (".csv", "floor_csv"),
    "todoist": (".csv", "floor_csv"),
    "productxml": (".xml", "floor_xml"),
}


def input_path(work, fmt, n):
    return os.path.join(work, "%s_%d%s" % (fmt, n, FORMATS[fmt][0]))


def generate(work, fmt, n, converter):
    path = input_path(work, fmt, n)
    if os.path.exists(path):
        return path
    tmp = path + ".part"
    if fmt == "opml_nested":
        write_opml(tmp, n, False)
    elif fmt == "opml_flat":
        write_opml(tmp, n, True)
    elif fmt == "ticktick":
        write_ticktick(tmp, n)
    elif fmt == "todoist":
        write_todoist(tmp, n)
    elif fmt == "productxml":
        # The product's own document for the nested outline, as the converter writes it.
        source = generate(work, "opml_nested", n, converter)
        subprocess.run([converter, *CONVERTER_ARGS, source, tmp], check=True, stdout=subprocess.DEVNULL)
    os.replace(tmp, path)
    return path


def run_measured(cmd):
    """Runs cmd; returns (seconds, peak resident KiB of that child)."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 1)
            os.execv(cmd[0], cmd)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed (%d): %s" % (os.waitstatus_to_exitcode(status), " ".join(cmd)))
    return elapsed, usage.ru_maxrss


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--sizes", default="100000,1000000")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--formats", default=",".join(FORMATS))
    p.add_argument("--build", default="build/bench")
    p.add_argument("--work", default="/tmp/zuv-scale")
    p.add_argument("--generate-only", action="store_true")
    p.add_argument("--large-formats", default="opml_nested",
                   help="formats also run at sizes above 100,000 (the others take long)")
    args = p.parse_args()

    converter = os.path.abspath(os.path.join(args.build, "src/app/zuv-convert"))
    floors = {name: os.path.abspath(os.path.join(args.build, "bench", name)) for name in ("floor_xml", "floor_csv")}
    for exe in [converter, *floors.values()]:
        if not os.access(exe, os.X_OK):
            sys.exit("missing %s: cmake --preset bench && cmake --build --preset bench" % exe)
    os.makedirs(args.work, exist_ok=True)
    sizes = [int(s) for s in args.sizes.split(",")]
    formats = args.formats.split(",")
    large = set(args.large_formats.split(","))

    cases = [(fmt, n) for n in sizes for fmt in formats if n <= 100000 or fmt in large]
    for fmt, n in cases:
        generate(args.work, fmt, n, converter)
    if args.generate_only:
        return

    results = {}
    hashes = []
    for fmt, n in cases:
        src = input_path(args.work, fmt, n)
        out = os.path.join(args.work, "out_%s_%d.xml" % (fmt, n))
        floor_out = os.path.join(args.work, "floor_%s_%d.xml" % (fmt, n))
        conv_cmd = [converter, *CONVERTER_ARGS, src, out]
        floor_cmd = [floors[FORMATS[fmt][1]], src, floor_out]
        conv, floor = [], []
        for _ in range(args.runs):
            conv.append(run_measured(conv_cmd))
            floor.append(run_measured(floor_cmd))
        size = os.path.getsize(src)
        r = {
            "conv": statistics.median(t for t, _ in conv), "floor": statistics.median(t for t, _ in floor),
            "conv_kib": max(m for _, m in conv), "floor_kib": max(m for _, m in floor), "size": size,
        }
        results[(fmt, n)] = r
        hashes.append("%s  %s" % (sha256(out), os.path.basename(out)))
        print("%-12s %8d  convert %7.3f s  floor %7.3f s  ratio %5.2fx  peak %7.1f MB = %5.2fx input "
              "(floor %5.2fx)" % (fmt, n, r["conv"], r["floor"], r["conv"] / r["floor"], r["conv_kib"] / 1024,
                                  r["conv_kib"] * 1024 / size, r["floor_kib"] * 1024 / size), flush=True)
        os.remove(floor_out)

    with open(os.path.join(args.work, "hashes.txt"), "w") as f:
        f.write("\n".join(hashes) + "\n")

    print()
    nested = {n: r for (fmt, n), r in results.items() if fmt == "opml_nested"}
    for (fmt, n), r in results.items():
        if fmt == "opml_flat" and n in nested:
            print("flat / nested OPML at %d: %.2fx" % (n, r["conv"] / nested[n]["conv"]))
    if len(nested) > 1:
        ns = sorted(nested)
        for a, b in zip(ns, ns[1:]):
            print("OPML nested %d -> %d tasks: time %.2fx" % (a, b, nested[b]["conv"] / nested[a]["conv"]))
    print("output hashes: %s" % os.path.join(args.work, "hashes.txt"))


if __name__ == "__main__":
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    main()
