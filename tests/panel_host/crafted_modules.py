"""Module files made from nothing, byte by byte, whose tables ask a reader for far more work than
their size: a resource directory that names itself over and over, imports repeated over one list,
a file of a megabyte of relocations; and files with as many sections as a loader takes, and one
more. Each is a 32-bit DLL with one data section (and empty ones after it) that exports Linkage and
ImportTable, so that `panel_host check` reads all of it.

    crafted_modules.py OUT_DIR     writes every crafted file into OUT_DIR
"""
import os
import struct
import sys

BASE = 0x10000000
SECTION_RVA = 0x1000
DIRECTORIES = {"exports": 0, "imports": 1, "resources": 2, "relocations": 5}


class Section:
    """The bytes of the one section, placed from its start, with the rva of each piece."""

    def __init__(self, rva=SECTION_RVA):
        self.rva = rva
        self.data = bytearray()
        self.directories = {}

    def place(self, piece, align=4):
        while len(self.data) % align:
            self.data.append(0)
        rva = self.rva + len(self.data)
        self.data += piece
        return rva

    def exports(self):
        record = self.place(bytes(64))
        linkage, table = self.place(b"Linkage\0"), self.place(b"ImportTable\0")
        functions = self.place(struct.pack("<II", record, record))
        names = self.place(struct.pack("<II", table, linkage))  # in order: "ImportTable" < "Linkage"
        ordinals = self.place(struct.pack("<HH", 0, 1))
        directory = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, 0, 1, 2, 2, functions, names, ordinals)
        self.directories["exports"] = (self.place(directory), len(directory))


def module(section, count=1):
    """The whole file: headers, then the section's bytes; `count` sections in all, the ones after the
    first empty (a page of zeros each in the image, no bytes in the file)."""
    body = bytes(section.data) + bytes(-len(section.data) % 0x200)
    data_end = section.rva + ((len(body) + 0xFFF) & ~0xFFF)
    image_size = data_end + 0x1000 * (count - 1)
    file_start = (64 + 4 + 20 + 224 + 40 * count + 0x1FF) & ~0x1FF
    assert file_start <= section.rva, "the headers run into the first section"
    dos = bytearray(64)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 64)
    coff = struct.pack("<HHIIIHH", 0x14C, count, 0, 0, 0, 224, 0x2102)
    directories = bytearray(128)
    for name, (rva, size) in section.directories.items():
        struct.pack_into("<II", directories, 8 * DIRECTORIES[name], rva, size)
    optional = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 2, 0, 0, len(body), 0, 0, section.rva,
                           section.rva, BASE, 0x1000, 0x200, 4, 0, 0, 0, 4, 0, 0, image_size, file_start, 0, 2, 0,
                           0x100000, 0x1000, 0x100000, 0x1000, 0, 16) + bytes(directories)
    header = struct.pack("<8sIIIIIIHHI", b".data", len(body), section.rva, len(body), file_start, 0, 0, 0, 0,
                         0xC0000040)
    for i in range(1, count):
        header += struct.pack("<8sIIIIIIHHI", b".e%d" % i, 0x1000, data_end + 0x1000 * (i - 1), 0, 0, 0, 0, 0, 0,
                              0xC0000080)
    headers = bytes(dos) + b"PE\0\0" + coff + optional + header
    return headers + bytes(file_start - len(headers)) + body


def self_naming_resources(size=9216, rising=False):
    """A resource root whose entries, as many as fill `size` bytes, each name the root again: all
    as the bitmap type, or with ids rising as a lookup wants them."""
    section = Section()
    section.exports()
    count = (size - 16) // 8
    root = bytearray(struct.pack("<IIHHHH", 0, 0, 0, 0, 0, count))
    for i in range(count):
        root += struct.pack("<II", i + 1 if rising else 2, 0x80000000)
    section.directories["resources"] = (section.place(bytes(root), 8), len(root))
    return module(section)


def repeated_imports(size=41 * 1024, functions=4096):
    """One import list of `functions` entries, named again by as many descriptors as fill the file."""
    section = Section()
    section.exports()
    dll = section.place(b"KERNEL32.dll\0")
    name = section.place(struct.pack("<H", 0) + b"LocalFree\0", 2)
    thunks = section.place(struct.pack("<I", name) * functions + bytes(4))
    count = max(1, (size - 0x200 - len(section.data)) // 20 - 1)
    descriptors = struct.pack("<IIIII", thunks, 0, 0, dll, thunks) * count + bytes(20)
    section.directories["imports"] = (section.place(descriptors), len(descriptors))
    return module(section)


def megabyte_of_relocations(size=1 << 20):
    """Relocation blocks filling a file of `size` bytes, every entry a word inside the image."""
    section = Section()
    section.exports()
    entries = 2046  # a 4096-byte block: its 8-byte head and the entries
    block = struct.pack("<II", SECTION_RVA, 8 + 2 * entries) + b"".join(
        struct.pack("<H", 0x3000 | (4 * i % 0xFFC)) for i in range(entries))
    relocations = block * ((size - 0x200 - len(section.data)) // len(block))
    section.directories["relocations"] = (section.place(relocations), len(relocations))
    return module(section)


def sections(count):
    """A module of `count` sections: its data, then empty ones."""
    section = Section(rva=0x2000)
    section.exports()
    return module(section, count)


CRAFTED = {
    "most_sections": lambda: sections(96),
    "too_many_sections": lambda: sections(97),
    "self_naming_resources": self_naming_resources,
    "self_naming_resources_rising": lambda: self_naming_resources(rising=True),
    "repeated_imports": repeated_imports,
    "megabyte_of_relocations": megabyte_of_relocations,
}

if __name__ == "__main__":
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, make in CRAFTED.items():
        with open(os.path.join(sys.argv[1], name + ".gau"), "wb") as out:
            out.write(make())
