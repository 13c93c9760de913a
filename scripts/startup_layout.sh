#!/usr/bin/env bash
# Writes cmake/startup_layout.ld: the code and read-only data that a one-shot
# dry run touches, in the order it first touches them, for the release link
# to put at the front of the program. The kernel maps a program 64 KiB at a
# time, each window a page fault, and on the machines this runs on a fault
# costs more than the run's own work: gathered, the run's few dozen pages
# span three or four windows instead of ten (doc/benchmarks.md).
#
# Run it after a change that moves what a dry run goes through, and commit
# what it wrote; bench/startup.sh shows the effect. A stale list costs only
# speed: a name the program no longer has matches nothing, and a function it
# does not list keeps its place in the ordinary layout.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure_packages.sh
ensure_packages valgrind python3
cmake --preset release >/dev/null
cmake --build --preset release --target stellmark >/dev/null
exec python3 - build/stellmark build/stellmark.map cmake/startup_layout.ld <<'PY'
import bisect, os, re, shutil, subprocess, sys, tempfile

program, link_map, out = sys.argv[1:4]

def input_sections(path):
    """(address, size, section, file) of every input section the linker placed
    in the program's code or read-only data, from its map."""
    placed = open(path, errors="replace").read().split("Linker script and memory map", 1)[1]
    rows, pending = [], None
    for line in placed.splitlines():
        m = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m:
            rows.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1), m.group(4)))
            pending = None
            continue
        m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m and pending:
            rows.append((int(m.group(1), 16), int(m.group(2), 16), pending, m.group(3)))
        m = re.match(r"^ (\.\S+)$", line)
        pending = m.group(1) if m else None
    return sorted(r for r in rows if r[1] > 0 and r[2].startswith((".text", ".rodata")))

def touched_offsets():
    """Every address of the program that a dry run executes or reads, as an
    offset into the file's image, in the order of first touch."""
    app = tempfile.mkdtemp()
    shutil.copy(program, app)
    with open(os.path.join(app, "config.json"), "w") as f:
        f.write('{"simulate_track": false, "latitude_override": 31.2304, '
                '"longitude_override": 121.4737, "callsign": "N0CALL", "comment": "Stellmark", '
                '"interval_enabled": false, "upload_to_aprs_is": false}')
    # The loader shows the auxiliary vector it was given: the last AT_ENTRY
    # is the program's entry point as valgrind loaded it (valgrind's own
    # start-up shows its vector first).
    run = subprocess.run(["valgrind", "--tool=lackey", "--trace-mem=yes",
                          os.path.join(app, "stellmark")],
                         capture_output=True, text=True, env=dict(os.environ, LD_SHOW_AUXV="1"))
    shutil.rmtree(app)
    loaded_entry = int(re.findall(r"^AT_ENTRY:\s+0x([0-9a-f]+)", run.stdout, re.M)[-1], 16)
    entry = int(re.search(r"Entry point address:\s+0x([0-9a-f]+)",
                          subprocess.run(["readelf", "-h", program], capture_output=True,
                                         text=True).stdout).group(1), 16)
    base = loaded_entry - entry
    offsets = []
    for line in run.stderr.splitlines():
        if line[:3] in ("I  ", " L ", " M ", " S "):
            offset = int(line[3:].split(",")[0], 16) - base
            if 0 <= offset < 0x10000000:
                offsets.append(offset)
    return offsets

rows = input_sections(link_map)
starts = [r[0] for r in rows]
touched, seen = [], set()
for offset in touched_offsets():
    i = bisect.bisect_right(starts, offset) - 1
    if i >= 0 and offset < rows[i][0] + rows[i][1] and i not in seen:
        seen.add(i)
        touched.append(rows[i])

# A section named after its function is found by name wherever it comes from;
# one with a common name (.text of a C file, a merged constant) by its file.
COMMON = re.compile(r"^\.(text|rodata)(\.str\d+\.\d+|\.cst\d+)?$")
def pattern(section, origin):
    if not COMMON.match(section):
        return f"*({section})"
    member = re.match(r"^(.*)\(([^)]*)\)$", origin)
    if member:
        return f"*{os.path.basename(member.group(1))}:{member.group(2)}({section})"
    return f"*{os.path.basename(origin)}({section})"

text, rodata = [], []
for _, _, section, origin in touched:
    p = pattern(section, origin)
    listed = text if section.startswith(".text") else rodata
    if p not in listed:
        listed.append(p)
# A function's literals and tables come with it: equal strings are merged,
# so the copy a run reads may have been counted to another function's.
for p in list(text):
    m = re.match(r"^\*\(\.text(?:\.startup)?\.(\S+)\)$", p)
    if m:
        for q in (f"*(.rodata.{m.group(1)})", f"*(.rodata.{m.group(1)}.*)"):
            if q not in rodata:
                rodata.append(q)

with open(out, "w") as f:
    f.write("/* Written by scripts/startup_layout.sh; run it again rather than edit.\n"
            "   The code and read-only data a one-shot dry run touches, in the order\n"
            "   it first touches them, at the front of the program, so that a run\n"
            "   maps them in a few of the kernel's 64 KiB windows. */\n")
    f.write("SECTIONS\n{\n  .text.run :\n  {\n")
    f.writelines(f"    {p}\n" for p in text)
    # _fini runs at every exit; its pieces (crti.o's, then crtn.o's) keep
    # their order.
    f.write("    KEEP (*(SORT_NONE(.fini)))\n")
    f.write("  }\n  .rodata.run :\n  {\n")
    f.writelines(f"    {p}\n" for p in rodata)
    # Constants are merged across the program, so the copy a run reads can
    # be any file's: all of them come (a few KiB).
    f.write("    *(.rodata.cst4) *(.rodata.cst8) *(.rodata.cst16) *(.rodata.cst32)\n")
    f.write("  }\n}\nINSERT BEFORE .text;\n")
print(f"{out}: {len(text)} code and {len(rodata)} read-only data sections")
PY
