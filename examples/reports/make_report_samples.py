#!/usr/bin/env python3
"""Writes the sample report templates Setup.mht and Tools.mht of this folder, or one small JPEG.

    make_report_samples.py [FOLDER]            the two templates (default: this script's folder)
    make_report_samples.py --jpeg W H PATH     a grey baseline JPEG of W x H pixels (multiples of 8)

The JPEG is written here from its parts: one grey component, every 8 x 8 block of one shade, so
that each block is its DC value and an end of block.
"""

import base64
import os
import struct
import sys

BOUNDARY = "----=_NextPart_01DA5E3C.6B1F2A40"


def _huffman_codes(bits, values):
    """Canonical codes (code, length) by value from the counts per length."""
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALUES = list(range(12))
AC_BITS = [1] + [0] * 15  # one code: end of block
AC_VALUES = [0x00]


def jpeg(width, height):
    assert width % 8 == 0 and height % 8 == 0
    dc_codes = _huffman_codes(DC_BITS, DC_VALUES)
    eob_code = _huffman_codes(AC_BITS, AC_VALUES)[0x00]
    out = bytearray(b"\xff\xd8")
    out += b"\xff\xe0" + struct.pack(">H5sBBBHHBB", 16, b"JFIF\0", 1, 1, 0, 1, 1, 0, 0)
    out += b"\xff\xdb" + struct.pack(">HB", 67, 0) + bytes([1] * 64)
    out += b"\xff\xc0" + struct.pack(">HBHHBBBB", 11, 8, height, width, 1, 1, 0x11, 0)
    out += b"\xff\xc4" + struct.pack(">HB", 3 + 16 + len(DC_VALUES), 0x00) + bytes(DC_BITS) + bytes(DC_VALUES)
    out += b"\xff\xc4" + struct.pack(">HB", 3 + 16 + len(AC_VALUES), 0x10) + bytes(AC_BITS) + bytes(AC_VALUES)
    out += b"\xff\xda" + struct.pack(">HBBBBBB", 8, 1, 1, 0x00, 0, 63, 0)

    bits = []

    def put(code, length):
        bits.extend((code >> (length - 1 - i)) & 1 for i in range(length))

    previous = 0
    for by in range(height // 8):
        for bx in range(width // 8):
            shade = 60 + 130 * ((bx + by) % 2) + 8 * bx
            dc = 8 * (min(shade, 255) - 128)
            diff = dc - previous
            previous = dc
            category = abs(diff).bit_length()
            put(*dc_codes[category])
            if category:
                put(diff if diff > 0 else diff + (1 << category) - 1, category)
            put(*eob_code)
    bits.extend([1] * (-len(bits) % 8))
    for i in range(0, len(bits), 8):
        byte = int("".join(map(str, bits[i:i + 8])), 2)
        out.append(byte)
        if byte == 0xFF:
            out.append(0x00)
    out += b"\xff\xd9"
    return bytes(out)


def _html_part(location, lines):
    return ("------=_NextPart_01DA5E3C.6B1F2A40\n"
            "Content-Location: file:///C:/Reports/" + location + "\n"
            "Content-Transfer-Encoding: quoted-printable\n"
            "Content-Type: text/html; charset=\"windows-1252\"\n\n" + "\n".join(lines) + "\n\n")


def _image_part(location, data):
    text = base64.encodebytes(data).decode("ascii")
    return ("------=_NextPart_01DA5E3C.6B1F2A40\n"
            "Content-Location: file:///C:/Reports/" + location + "\n"
            "Content-Transfer-Encoding: base64\n"
            "Content-Type: image/jpeg\n\n" + text + "\n")


def _archive(parts):
    return ("MIME-Version: 1.0\n"
            "Content-Type: multipart/related; boundary=\"" + BOUNDARY + "\"\n\n"
            "This document is a Single File Web Page, also known as a Web Archive file.\n\n"
            + "".join(parts) + "------=_NextPart_01DA5E3C.6B1F2A40--\n")


HEAD = ["<html>", "<head>",
        "<meta http-equiv=3D\"Content-Type\" content=3D\"text/html; charset=3Dwindows-1252\">"]


def setup_template():
    lines = HEAD + [
        "<title>Setup sheet</title>", "</head>", "<body>",
        "<h1>Setup sheet</h1>",
        "<table border=3D1 cellpadding=3D3>",
        "<tr style=3D'font-weight:bold'>",
        "<td>Post</td><td>Part</td><td>NC program</td>",
        "</tr>",
        "<tr style=3D'height:14pt'>",
        "<td>||POST_NAME||</td><td>||PART_NAME||</td><td>||FILE_NAME||</td>",
        "</tr>",
        "</table>",
        "<p>Procedures of ||TP_NAME||, in the order of the run:</p>",
        "<table border=3D1 cellpadding=3D3>",
        "<tr style=3D'font-weight:bold'>",
        "<td>No.</td><td>Procedure</td><td>Tool</td><td>Feed time</td><td>Air time</td><td>Coolant</td>",
        "</tr>",
        "<tr style=3D'height:14pt'>",
        "<td>||PROC_CNT||</td><td>||PROC_NAME||</td><td>||TOOL_NUM||</td><td>||FEED_TIME||</td>=",
        "<td>||AIR_TIME||</td><td>||MCH_COOL||</td>",
        "</tr>",
        "</table>",
        "<p>Extents: X ||X_MIN|| to ||X_MAX||, Y ||Y_MIN|| to ||Y_MAX||, Z ||Z_MIN|| to ||Z_MAX||</p>",
        "</body>", "</html>"]
    return _archive([_html_part("Setup.htm", lines)])


def tools_template():
    lines = HEAD + [
        "<title>Tools</title>", "</head>", "<body>",
        "<p><img width=3D32 height=3D16 title=3D\"NcReportGeneralImage@Logo\" src=3D\"Tools_files/image001.jpg\"></p>",
        "<table border=3D1 cellpadding=3D3>",
        "<tr style=3D'font-weight:bold'>",
        "<td>Post</td><td>Part</td>",
        "</tr>",
        "<tr style=3D'height:14pt'>",
        "<td>||POST_NAME||</td><td>||PART_NAME||</td>",
        "</tr>",
        "</table>",
        "<table border=3D1 cellpadding=3D3>",
        "<tr style=3D'font-weight:bold'>",
        "<td>No.</td><td>Tool</td><td>Name</td><td>Diameter</td><td>Holder</td><td>Shank</td>=",
        "<td>Procedures</td><td>Used in</td><td>Feed time</td>",
        "</tr>",
        "<tr style=3D'height:14pt'>",
        "<td>||TOOL_CNT||</td><td>T||TOOL_NUM||</td><td>||TOOL_NAME||</td><td>||DIAMETER_||</td>=",
        "<td>||HOLDER_YN||</td><td>||SHANK_TYPE||</td><td>||TOOL_PROCS||</td><td>||TOOL_PROCS_LIST||</td>=",
        "<td>||TOOL_FEED_TIME||</td>",
        "</tr>",
        "</table>",
        "</body>", "</html>"]
    return _archive([_html_part("Tools.htm", lines), _image_part("Tools_files/image001.jpg", jpeg(32, 16))])


def main(argv):
    if len(argv) == 5 and argv[1] == "--jpeg":
        with open(argv[4], "wb") as f:
            f.write(jpeg(int(argv[2]), int(argv[3])))
        return 0
    folder = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, text in (("Setup.mht", setup_template()), ("Tools.mht", tools_template())):
        with open(os.path.join(folder, name), "w", newline="\r\n") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
