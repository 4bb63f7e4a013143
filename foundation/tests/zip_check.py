"""Reads an archive with Python's zipfile and compares it with what the test expects.

usage: zip_check.py ARCHIVE EXPECTED_JSON
EXPECTED_JSON maps every entry name to the hex of its bytes. Exit 0 when every entry passes its
checksum test, the names are exactly the expected ones (no duplicates) and every entry holds the
expected bytes.
"""
import json
import sys
import zipfile


def main():
    archive, expected_path = sys.argv[1], sys.argv[2]
    with open(expected_path, encoding="utf-8") as f:
        expected = {name: bytes.fromhex(data) for name, data in json.load(f).items()}
    with zipfile.ZipFile(archive) as z:
        bad = z.testzip()
        if bad is not None:
            print(f"zip_check: bad entry {bad!r}")
            return 1
        names = z.namelist()
        if len(set(names)) != len(names):
            print(f"zip_check: duplicate names {sorted(names)!r}")
            return 2
        if set(names) != set(expected):
            print(f"zip_check: names {sorted(names)!r}, expected {sorted(expected)!r}")
            return 3
        for name in names:
            if z.read(name) != expected[name]:
                print(f"zip_check: bytes of {name!r} differ")
                return 4
    return 0


if __name__ == "__main__":
    sys.exit(main())
