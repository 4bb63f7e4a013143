#!/usr/bin/python3
"""The Python floor of post_run_bench: a plain reformatter doing the per-record work of a post run
over the motion records of a toolpath file, and nothing more.

    post_reformatter.py TOOLPATH OUTPUT PEAK

For every LINEAR MOTION record ("/28/..."): the fields up to the point are parsed, X, Y and Z are
formatted as the sample post's COORDINATES format prints them (3 decimals, trailing zeros dropped,
the point always written, no "0" before the point), a coordinate that prints as on the line before
is left out, and "N<sequence> G01 X.. Y.. Z..\\r\\n" is written. The file is read and written in
pieces of 1 MiB. PEAK receives the process's peak resident memory in KiB.
"""

import re
import sys

# A LINEAR MOTION record up to its point: block number, LIN_MOV, COMP_3X, then X, Y and Z.
MOTION = re.compile(r"/28/[^,]*,[^,]*,[^,]*,[^,]*,([^,]*),([^,]*),([^,]*),")


def coordinate(text):
    """A coordinate field as the COORDINATES format prints it: "12.5", "-3.", ".25", "0."."""
    printed = ("%.3f" % float(text)).rstrip("0")
    if printed.startswith("0."):
        return printed[1:] if printed != "0." else printed
    if printed.startswith("-0."):
        return "-" + printed[2:] if printed != "-0." else "0."
    return printed


def reformat(source, target):
    last_x = last_y = last_z = ""
    sequence = 0
    pending = ""
    with open(source, "r", newline="") as tool_path, open(target, "w", newline="") as out:
        while True:
            block = tool_path.read(1 << 20)
            text = pending + block
            pending = ""
            if block:
                # Records start at a line that begins with "/": the last one may go on in the next piece.
                cut = text.rfind("\n/") + 1
                text, pending = text[:cut], text[cut:]
            lines = []
            for x, y, z in MOTION.findall(text):
                words = ""
                printed = coordinate(x)
                if printed != last_x:
                    words += " X" + printed
                    last_x = printed
                printed = coordinate(y)
                if printed != last_y:
                    words += " Y" + printed
                    last_y = printed
                printed = coordinate(z)
                if printed != last_z:
                    words += " Z" + printed
                    last_z = printed
                sequence += 5
                lines.append("N%d G01%s\r\n" % (sequence, words))
            out.write("".join(lines))
            if not block:
                break


def peak_kib():
    """The peak resident memory of this program in KiB: its VmHWM (getrusage would count the
    memory of the process it was started from as well)."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    reformat(argv[1], argv[2])
    with open(argv[3], "w") as peak:
        peak.write("%d\n" % peak_kib())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
