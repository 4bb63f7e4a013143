"""Reads and writes the stored form of zipped page streams with struct and zlib alone.

usage: zipped_stream_tool.py unpack STORED PLAIN
           Rebuilds the plain bytes of STORED into PLAIN. Exit 1 (with a message) when the
           stored form is not sound: a short header or record, a page that is no complete raw
           deflate stream or holds more than a page, pages that do not cover the length, or
           bytes after the last record.
       zipped_stream_tool.py pack PLAIN STORED PAGE_SIZE
           Writes PLAIN as a stored form with pages of PAGE_SIZE bytes. Pages that hold only
           zeros (except the last) are written as empty records, like pages never written.

Stored form: unsigned 32-bit little-endian page size, stream length and page count, then per page
its packed length L and L bytes of raw deflate (no zlib or gzip wrapper).
"""
import struct
import sys
import zlib


class Damaged(Exception):
    pass


def take(data, at, size, what):
    if at + size > len(data):
        raise Damaged(f"{what} ends early at {at}")
    return data[at:at + size], at + size


def unpack(stored):
    header, at = take(stored, 0, 12, "header")
    page_size, length, count = struct.unpack("<III", header)
    if count * page_size < length:
        raise Damaged(f"{count} pages of {page_size} do not cover {length} bytes")
    plain = bytearray(length)
    for index in range(count):
        raw, at = take(stored, at, 4, f"length of page {index}")
        (size,) = struct.unpack("<I", raw)
        if size == 0:
            continue
        packed, at = take(stored, at, size, f"page {index}")
        inflater = zlib.decompressobj(-15)
        try:
            page = inflater.decompress(packed) + inflater.flush()
        except zlib.error as error:
            raise Damaged(f"page {index}: {error}")
        if not inflater.eof or inflater.unused_data:
            raise Damaged(f"page {index} is no single complete deflate stream")
        if len(page) > page_size:
            raise Damaged(f"page {index} holds {len(page)} bytes")
        start = index * page_size
        page = page[:max(0, length - start)]
        plain[start:start + len(page)] = page
    if at != len(stored):
        raise Damaged(f"{len(stored) - at} bytes after the last page")
    return bytes(plain)


def pack(plain, page_size):
    count = (len(plain) + page_size - 1) // page_size
    out = [struct.pack("<III", page_size, len(plain), count)]
    for index in range(count):
        page = plain[index * page_size:(index + 1) * page_size]
        if index + 1 < count and not any(page):
            out.append(struct.pack("<I", 0))
            continue
        deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
        packed = deflater.compress(page) + deflater.flush()
        out.append(struct.pack("<I", len(packed)))
        out.append(packed)
    return b"".join(out)


def main(argv):
    if len(argv) == 4 and argv[1] == "unpack":
        with open(argv[2], "rb") as f:
            stored = f.read()
        try:
            plain = unpack(stored)
        except Damaged as error:
            print(f"zipped_stream_tool: {error}")
            return 1
        with open(argv[3], "wb") as f:
            f.write(plain)
        return 0
    if len(argv) == 5 and argv[1] == "pack":
        with open(argv[2], "rb") as f:
            plain = f.read()
        with open(argv[3], "wb") as f:
            f.write(pack(plain, int(argv[4])))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
