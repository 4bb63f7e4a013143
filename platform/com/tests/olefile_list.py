"""Lists a compound file as Python's olefile sees it, one element a line, sorted:
   D <path> <clsid>                 for a storage (the root is "")
   S <path> <size> <crc32 hex>      for a stream
Path parts are joined with '/'. olefile runs in its strict mode: any incorrect structure fails."""
import sys
import zlib

import olefile


def main(path):
    if not olefile.isOleFile(path):
        print("not an OLE file", file=sys.stderr)
        return 2
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    lines = ["D\t\t%s" % (ole.root.clsid or "")]
    for parts in ole.listdir(streams=True, storages=True):
        name = "/".join(parts)
        kind = ole.get_type(parts)
        if kind == olefile.STGTY_STORAGE:
            lines.append("D\t%s\t%s" % (name, ole.getclsid(parts) or ""))
        else:
            data = ole.openstream(parts).read()
            if len(data) != ole.get_size(parts):
                print("short read of %s" % name, file=sys.stderr)
                return 3
            lines.append("S\t%s\t%d\t%08x" % (name, len(data), zlib.crc32(data) & 0xFFFFFFFF))
    ole.close()
    sys.stdout.write("".join(line + "\n" for line in sorted(lines)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
