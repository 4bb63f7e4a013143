#!/usr/bin/python3
"""Checks that the sub-folders of a deliverable include each other in one direction only.

Usage: subfolder_order.py <repository root> <deliverable folder, relative to the root>
       subfolder_order.py --self-test

The order is read from the deliverable's CMakeLists.txt, from the comment line

    # Sub-folder order, lowest first: a < b < c

Every sub-folder of the deliverable except tests/ and fuzz/ must be named there exactly once. A
file of a sub-folder may include the deliverable's headers of its own sub-folder and of lower ones; an
include of a higher sub-folder's header, of a sub-folder that the order does not name, or of a
header at the deliverable's top is reported with the file, the line and both sub-folders. The
exit code is 0 when nothing is reported and 1 otherwise.

--self-test runs the check over a small tree made for the purpose: once as it is, where nothing
may be reported, and once with an include that climbs, which must be reported.
"""

import contextlib
import io
import os
import re
import sys
import tempfile

ORDER_LINE = re.compile(r"^#\s*Sub-folder order, lowest first:\s*(.+?)\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")


def read_order(cmake_file):
    with open(cmake_file, encoding="utf-8") as text:
        for line in text:
            match = ORDER_LINE.match(line)
            if match:
                return [name.strip() for name in match.group(1).split("<")]
    return None


def self_test():
    with tempfile.TemporaryDirectory() as root:
        deliverable = os.path.join(root, "lib")
        for sub in ("low", "high", "tests"):
            os.makedirs(os.path.join(deliverable, sub))
        files = {
            "CMakeLists.txt": "# Sub-folder order, lowest first: low < high\n",
            "low/a.h": "#pragma once\n",
            "low/a.cpp": '#include "lib/low/a.h"\n\n#include <string>\n',
            "high/b.h": '#pragma once\n#include "lib/low/a.h"\n',
            "tests/t.cpp": '#include "lib/high/b.h"\n',
        }
        for name, text in files.items():
            with open(os.path.join(deliverable, name), "w", encoding="utf-8") as out:
                out.write(text)
        runs = []
        for climb in (False, True):
            if climb:
                with open(os.path.join(deliverable, "low/a.cpp"), "a", encoding="utf-8") as out:
                    out.write('#include "lib/high/b.h"\n')
            report = io.StringIO()
            with contextlib.redirect_stdout(report):
                code = main(["", root, "lib"])
            runs.append((code, report.getvalue()))
    expected = "lib/low/a.cpp:4: low includes lib/high/b.h of the higher sub-folder high (order: low < high)\n"
    if runs[0] != (0, "") or runs[1] != (1, expected):
        print(f"self-test failed: {runs!r}")
        return 1
    print("self-test passed")
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 3:
        print("\n".join(__doc__.strip().splitlines()[2:4]), file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    deliverable = argv[2].strip("/")
    folder = os.path.join(root, deliverable)
    cmake_file = os.path.join(folder, "CMakeLists.txt")

    order = read_order(cmake_file)
    if not order:
        print(f"{deliverable}/CMakeLists.txt: no line '# Sub-folder order, lowest first: a < b < ...'")
        return 1
    problems = []
    if any(not name for name in order) or len(set(order)) != len(order):
        problems.append(f"{deliverable}/CMakeLists.txt: the order names a sub-folder twice or not at all: "
                        f"{' < '.join(order)}")
    present = sorted(name for name in os.listdir(folder)
                     if os.path.isdir(os.path.join(folder, name)) and name not in ("tests", "fuzz"))
    for name in present:
        if name not in order:
            problems.append(f"{deliverable}/{name}: a sub-folder that the order does not name")
    for name in order:
        if name and name not in present:
            problems.append(f"{deliverable}/CMakeLists.txt: the order names {name}, which is no sub-folder")
    rank = {name: index for index, name in enumerate(order)}

    prefix = deliverable + "/"
    for sub in present:
        for directory, _, files in sorted(os.walk(os.path.join(folder, sub))):
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, file_name)
                shown = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match or not match.group(1).startswith(prefix):
                            continue
                        included = match.group(1)
                        target = included[len(prefix):].split("/")
                        if len(target) < 2:
                            problems.append(f"{shown}:{number}: {sub} includes {included}, which belongs to no "
                                            f"sub-folder")
                        elif target[0] not in rank:
                            problems.append(f"{shown}:{number}: {sub} includes {included} of {target[0]}, "
                                            f"which the order does not name")
                        elif sub in rank and rank[target[0]] > rank[sub]:
                            problems.append(f"{shown}:{number}: {sub} includes {included} of the higher "
                                            f"sub-folder {target[0]} (order: {' < '.join(order)})")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
