#!/usr/bin/python3
"""Reads a document's description with Python's own zip and XML readers.

  read_description.py check ARCHIVE          tests the archive; prints "ok"
  read_description.py exl ARCHIVE OUT        writes the archive's .exl to OUT
  read_description.py tables ARCHIVE         prints "table|key|value|isId" per entry
  read_description.py attrs ARCHIVE          prints "name|type|value" per attribute of the document
  read_description.py watch ARCHIVE STOP     reads the archive again and again until the file STOP
                                             exists; each read must hold one writer's whole state
                                             (LAST_WRITER and LAST_ROUND agree with WRITER_<name>)

Exit status 0 when everything read as expected, 1 otherwise (the reason on standard error).
"""

import base64
import os
import struct
import sys
import time
import xml.etree.ElementTree as ET
import zipfile


def text_of(node, name):
    if name in node.attrib:
        return node.attrib[name]
    encoded = node.attrib.get(name + '64')
    if encoded is None:
        return None
    return base64.b64decode(encoded).decode('utf-16-le')


def description(archive):
    with zipfile.ZipFile(archive) as z:
        bad = z.testzip()
        if bad is not None:
            raise ValueError(f'damaged entry {bad}')
        return ET.fromstring(z.read('.exl'))


def document(root):
    for doc in root.findall('Document'):
        if doc.attrib.get('sub') == '':
            return doc
    raise ValueError('no Document of the document itself')


def value(attr):
    kind = int(attr.attrib['type'])
    data = base64.b64decode(attr.attrib.get('data', ''))
    if kind == 1:
        return data.decode('utf-16-le')
    if kind == 3:
        return str(struct.unpack('<i', data)[0])
    if kind == 4:
        return repr(struct.unpack('<d', data)[0])
    return data.hex()


def attributes(root):
    found = {}
    attrs = document(root).find('Attributes')
    for attr in ([] if attrs is None else attrs.findall('Attr')):
        found[text_of(attr, 'name')] = (attr.attrib['type'], value(attr))
    return found


def watch(archive, stop):
    reads = 0
    while True:
        finished = os.path.exists(stop)
        if os.path.exists(archive):
            attrs = attributes(description(archive))
            if 'LAST_WRITER' in attrs:
                writer = attrs['LAST_WRITER'][1]
                last = attrs['LAST_ROUND'][1]
                own = attrs.get('WRITER_' + writer, (None, None))[1]
                if own != last:
                    raise ValueError(f'a mix of states: LAST_WRITER {writer} LAST_ROUND {last} WRITER_{writer} {own}')
            reads += 1
        if finished:
            break
        time.sleep(0.001)
    print(f'reads={reads}')


def main(argv):
    command, archive = argv[1], argv[2]
    if command == 'check':
        description(archive)
        print('ok')
    elif command == 'exl':
        with zipfile.ZipFile(archive) as z, open(argv[3], 'wb') as out:
            out.write(z.read('.exl'))
    elif command == 'tables':
        for table in document(description(archive)).findall('TrnTable'):
            for entry in table.findall('Entry'):
                print('|'.join([text_of(table, 'id'), text_of(entry, 'key'), text_of(entry, 'value'),
                                entry.attrib.get('isId', 'false')]))
    elif command == 'attrs':
        for name, (kind, text) in attributes(description(archive)).items():
            print(f'{name}|{kind}|{text}')
    elif command == 'watch':
        watch(archive, argv[3])
    else:
        raise ValueError(f'unknown command {command}')
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv))
    except Exception as error:  # any failure to read is the answer
        print(f'read_description: {error}', file=sys.stderr)
        sys.exit(1)
