#!/usr/bin/python3
"""Inspects one shipped gauge module (dist/NAME.gau) as Windows and the panel system will see it.

    check_gau.py MODULE.gau --gauge lumatog|ombrix --art ART_DIR [--peer OTHER.gau] [--groups G,...]

MODULE.gau is a 32-bit Windows DLL that the panel system loads. This reads its PE image with pefile
and its code with i686-w64-mingw32-objdump, and checks, group by group: the headers (machine,
DLL, versions, fixed image base, directories), the exports, the imports, the code, the base
relocations, the host contract (host_contract.py: the records at the host's offsets, the calling
convention of every routine the host calls, no start-up code), the bitmap resources and the CLICK
wave resource. ART_DIR is the art generator's output (NAME/background.bmp,
on.bmp, off.bmp, click.wav), which the module's resources must reproduce byte for byte. With
--peer, the other gauge module, the checks that both modules share the click and the background
palette compare against it too. --groups runs only the named groups.

Every failed check prints what it found next to what it wanted; the exit status is 1 when any check
failed and 2 when the module cannot be read at all. Run it with /usr/bin/python3 (Debian's, which has
python3-pefile).
"""

import argparse
import pathlib
import re
import struct
import sys

import pefile

import host_contract

RT_BITMAP = 2
RT_RCDATA = 10
LANG_ENGLISH_UK = 2057
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_FILE_DLL = 0x2000
IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040
IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_SCN_MEM_WRITE = 0x80000000
IMAGE_REL_BASED_HIGHLOW = 3
DIR_EXPORT, DIR_IMPORT, DIR_BASERELOC, DIR_TLS, DIR_DELAY_IMPORT = 0, 1, 5, 9, 13

# What the gauges call and nothing more: the resource calls of the wave reader, the local heap and
# the active window of the sound library, and DirectSound. Anything else (a C runtime, libgcc or
# libstdc++ DLL) would be a DLL that the simulator's machine may not have.
EXPECTED_IMPORTS = {
    "KERNEL32.dll": {"FindResourceA", "LoadResource", "LockResource", "SizeofResource", "LocalAlloc",
                     "LocalFree"},
    "USER32.dll": {"GetActiveWindow"},
    "DSOUND.dll": {"DirectSoundCreate"},
}

# The two data records the panel system reads, with their size in bytes: GAUGES is seven 32-bit
# words, GAUGESIMPORT two entries of two words.
EXPORTED_RECORDS = {"Linkage": 28, "ImportTable": 16}

# The bitmaps of both modules: resource id -> (art file, width, height).
BITMAPS = {
    0x1000: ("background", 60, 78),
    0x2000: ("on", 17, 56),
    0x2003: ("off", 18, 56),
}

# Per gauge: the fixed preferred load address its link gives it, the palette index that holds
# black, the colour the panel system shows as see-through, and whether the background is black
# throughout.
GAUGES = {
    "lumatog": {"image_base": 0x32100000, "black_index": {0x1000: 0, 0x2000: 254, 0x2003: 254},
                "background_all_black": False},
    "ombrix": {"image_base": 0x32200000, "black_index": {0x1000: 0, 0x2000: 0, 0x2003: 0},
               "background_all_black": True},
}

# Instructions that a plain Pentium does not have: the P6 conditional moves and compares, and
# anything on MMX or SSE registers.
P6_MNEMONIC = re.compile(r"^(cmov|fcmov|fu?comip?$)")
VECTOR_REGISTER = re.compile(r"%x?mm\d")

BITMAP_INFO_HEADER = 40
PALETTE_BYTES = 256 * 4
BITMAP_FILE_HEADER = 14
CLICK_SIZE = 1380


class Report:
    """Collects failed checks per group and prints them with what was found."""

    def __init__(self, module):
        self.module = module
        self.failed_groups = []
        self.group = None
        self.failures = []

    def start(self, group):
        self.group = group
        self.failures = []

    def fail(self, message):
        self.failures.append(message)

    def expect(self, what, got, want):
        if got != want:
            self.fail(f"{what}: got {fmt(got)}, want {fmt(want)}")

    def finish(self):
        if self.failures:
            self.failed_groups.append(self.group)
            for message in self.failures:
                print(f"FAIL {self.module} {self.group}: {message}")
        else:
            print(f"ok   {self.module} {self.group}")


def fmt(value):
    if isinstance(value, int) and not isinstance(value, bool) and value > 9:
        return f"{value} (0x{value:x})"
    return repr(value)


def section_of(pe, rva):
    for section in pe.sections:
        size = max(section.Misc_VirtualSize, section.SizeOfRawData)
        if section.VirtualAddress <= rva < section.VirtualAddress + size:
            return section
    return None


def section_name(section):
    return section.Name.rstrip(b"\0").decode("ascii", "replace") if section else "(no section)"


def directory(pe, index):
    return pe.OPTIONAL_HEADER.DATA_DIRECTORY[index]


# ----------------------------------------------------------------------------------------- groups

def check_headers(pe, report, args):
    """A 32-bit DLL for Windows 4.0 with the GUI subsystem, the kind the simulator's host loads."""
    report.expect("machine", pe.FILE_HEADER.Machine, 0x14C)
    report.expect("DLL flag in characteristics",
                  bool(pe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL), True)
    report.expect("optional header magic (0x10b is PE32, 0x20b PE32+)", pe.OPTIONAL_HEADER.Magic, 0x10B)
    opt = pe.OPTIONAL_HEADER
    report.expect("OS version", (opt.MajorOperatingSystemVersion, opt.MinorOperatingSystemVersion), (4, 0))
    report.expect("subsystem version", (opt.MajorSubsystemVersion, opt.MinorSubsystemVersion), (4, 0))
    report.expect("subsystem (2 is Windows GUI)", opt.Subsystem, 2)
    report.expect("image base (fixed per module, never derived from the build's path)", opt.ImageBase,
                  GAUGES[args.gauge]["image_base"])
    report.expect("relocations stripped flag in characteristics",
                  bool(pe.FILE_HEADER.Characteristics & IMAGE_FILE_RELOCS_STRIPPED), False)
    entry = section_of(pe, opt.AddressOfEntryPoint)
    report.expect(f"entry point 0x{opt.AddressOfEntryPoint:x} in an executable section "
                  f"({section_name(entry)})",
                  bool(entry and entry.Characteristics & IMAGE_SCN_MEM_EXECUTE), True)
    delay = directory(pe, DIR_DELAY_IMPORT)
    report.expect("delay-load import directory (rva, size)", (delay.VirtualAddress, delay.Size), (0, 0))


def exported_symbols(pe):
    if not hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        return []
    return pe.DIRECTORY_ENTRY_EXPORT.symbols


def check_exports(pe, report, _args):
    """Exactly the two data records, each in initialised data that is not code; ImportTable
    writable, because the panel system writes its PANELS address into it."""
    symbols = exported_symbols(pe)
    names = sorted((s.name.decode("ascii", "replace") if s.name else f"#{s.ordinal}") for s in symbols)
    report.expect("exported names", names, sorted(EXPORTED_RECORDS))
    for symbol in symbols:
        name = symbol.name.decode("ascii", "replace") if symbol.name else f"#{symbol.ordinal}"
        if name not in EXPORTED_RECORDS:
            continue
        if symbol.forwarder:
            report.fail(f"{name}: forwarded to {symbol.forwarder!r}, want a record in this module")
            continue
        section = section_of(pe, symbol.address)
        where = f"{name} at rva 0x{symbol.address:x} in {section_name(section)}"
        if section is None:
            report.fail(f"{where}: outside every section")
            continue
        flags = section.Characteristics
        report.expect(f"{where}: section executable", bool(flags & IMAGE_SCN_MEM_EXECUTE), False)
        report.expect(f"{where}: section holds initialised data",
                      bool(flags & IMAGE_SCN_CNT_INITIALIZED_DATA), True)
        end = symbol.address + EXPORTED_RECORDS[name]
        raw_end = section.VirtualAddress + section.SizeOfRawData
        report.expect(f"{where}: record of {EXPORTED_RECORDS[name]} bytes inside the section's file data "
                      f"(ends at 0x{raw_end:x})", end <= raw_end, True)
        if name == "ImportTable":
            report.expect(f"{where}: section writable", bool(flags & IMAGE_SCN_MEM_WRITE), True)


def check_imports(pe, report, _args):
    """Exactly the calls of the resource reader, the sound library and DirectSound, by name. DLL
    names compare without case, as the Windows loader compares them (mingw's import library names
    "dsound.dll" in lower case); function names compare exactly."""
    got = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode("ascii", "replace")
        if dll.upper() in got:
            report.fail(f"{dll}: imported by more than one descriptor")
        got.setdefault(dll.upper(), set()).update(
            (i.name.decode("ascii", "replace") if i.name else f"#{i.ordinal}") for i in entry.imports)
    as_list = lambda table: sorted(f"{dll.upper()}!{fn}" for dll, fns in table.items() for fn in fns)
    got_list, want_list = as_list(got), as_list(EXPECTED_IMPORTS)
    if got_list != want_list:
        missing = sorted(set(want_list) - set(got_list))
        unexpected = sorted(set(got_list) - set(want_list))
        report.fail(f"imports: got {got_list or 'none'}; missing {missing}; unexpected {unexpected}")


def check_code(pe, report, args):
    """Code that runs on a plain Pentium: nothing of the P6 or of MMX/SSE."""
    text, error = host_contract.disassembly(args.module)
    if error:
        report.fail(error)
        return
    instructions = []
    for line in text.splitlines():
        match = re.match(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$", line)
        if match:
            instructions.append(match.groups())
    if not instructions:
        report.fail(f"objdump -d listed no instructions; its output began {text[:200]!r}")
        return
    offending = [f"{addr}: {mnemonic} {operands}".strip() for addr, mnemonic, operands in instructions
                 if P6_MNEMONIC.match(mnemonic) or VECTOR_REGISTER.search(operands)]
    if offending:
        report.fail(f"{len(offending)} instructions a Pentium lacks, first: {offending[:5]}")


def read_u32(pe, rva):
    return struct.unpack("<I", pe.get_data(rva, 4))[0]


def check_relocations(pe, report, _args):
    """A non-empty base relocation table that covers every pointer of Linkage and gauge_header, so
    the records stay right when Windows loads the module away from its preferred base."""
    reloc = directory(pe, DIR_BASERELOC)
    if reloc.VirtualAddress == 0 or reloc.Size == 0:
        report.fail(f"base relocation directory: rva 0x{reloc.VirtualAddress:x} size {reloc.Size}, "
                    "want present and non-empty")
        return
    relocated = {e.rva for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", [])
                 for e in block.entries if e.type == IMAGE_REL_BASED_HIGHLOW}
    if not relocated:
        report.fail("base relocation directory holds no 32-bit (HIGHLOW) entry")
        return
    linkage = next((s for s in exported_symbols(pe) if s.name == b"Linkage"), None)
    if linkage is None:
        report.fail("no Linkage export to follow")
        return
    base, size = pe.OPTIONAL_HEADER.ImageBase, pe.OPTIONAL_HEADER.SizeOfImage
    # Pointer fields by byte offset: Linkage's ModuleInit, ModuleDeinit, gauge_header_ptr (the
    # dialog table is null); the header's name, element list and seven routines.
    linkage_pointers = {4: "Linkage.ModuleInit", 8: "Linkage.ModuleDeinit", 24: "Linkage.gauge_header_ptr"}
    header_pointers = {4: "gauge_name", 8: "elements_list", 12: "query_routine", 16: "install_routine",
                       20: "initialize_routine", 24: "update_routine", 28: "generate_routine",
                       32: "draw_routine", 36: "kill_routine"}
    header_va = read_u32(pe, linkage.address + 24)
    fields = [(linkage.address + off, name) for off, name in linkage_pointers.items()]
    if base <= header_va < base + size:  # otherwise the field's own check below reports it
        fields += [(header_va - base + off, f"gauge_header.{name}") for off, name in header_pointers.items()]
    for rva, name in fields:
        value = read_u32(pe, rva)
        if not base <= value < base + size:
            report.fail(f"{name} = 0x{value:x}, want an address inside the image 0x{base:x}..0x{base + size:x}")
        elif rva not in relocated:
            report.fail(f"{name} at rva 0x{rva:x} (value 0x{value:x}) has no base relocation")


def resources(pe):
    """(type, name or id, language) -> bytes, for every resource in the module."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        type_key = rtype.id if rtype.id is not None else str(rtype.name)
        for rname in rtype.directory.entries:
            name_key = rname.id if rname.id is not None else str(rname.name)
            for lang in rname.directory.entries:
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                found[(type_key, name_key, lang.id)] = data
    return found


def expected_resource_keys():
    keys = {(RT_BITMAP, rid, LANG_ENGLISH_UK) for rid in BITMAPS}
    keys.add((RT_RCDATA, "CLICK", LANG_ENGLISH_UK))
    return keys


def key_text(key):
    rtype, name, lang = key
    type_text = {RT_BITMAP: "RT_BITMAP", RT_RCDATA: "RT_RCDATA"}.get(rtype, repr(rtype))
    name_text = f"0x{name:x}" if isinstance(name, int) else repr(name)
    return f"{type_text} {name_text} lang {lang}"


def check_resource_table(pe, report, _args):
    """Three bitmaps and the CLICK wave, all English (United Kingdom), and nothing else."""
    got = sorted(map(key_text, resources(pe)))
    report.expect("resources", got, sorted(map(key_text, expected_resource_keys())))


def bitmap_resource(pe, rid):
    return resources(pe).get((RT_BITMAP, rid, LANG_ENGLISH_UK))


def palette(dib):
    return [tuple(dib[BITMAP_INFO_HEADER + 4 * i: BITMAP_INFO_HEADER + 4 * i + 3]) for i in range(256)]


def art_dib(art_dir, gauge, stem):
    """The art file's bytes behind its 14-byte file header, or an error text."""
    path = pathlib.Path(art_dir) / gauge / f"{stem}.bmp"
    try:
        data = path.read_bytes()
    except OSError as error:
        return None, f"cannot read {path}: {error.strerror}"
    if data[:2] != b"BM":
        return None, f"{path} starts with {data[:2]!r}, want b'BM'"
    return data[BITMAP_FILE_HEADER:], None


def check_bitmaps(pe, report, args):
    """Each bitmap: an 8-bit bottom-up DIB of its size with a 256-colour palette, black at the
    gauge's index and in the corners, identical to the art generator's file."""
    expected = GAUGES[args.gauge]
    for rid, (stem, width, height) in BITMAPS.items():
        label = f"bitmap 0x{rid:x} ({stem})"
        dib = bitmap_resource(pe, rid)
        if dib is None:
            report.fail(f"{label}: missing")
            continue
        if len(dib) < BITMAP_INFO_HEADER + PALETTE_BYTES:
            report.fail(f"{label}: {len(dib)} bytes, too short for a header and a palette")
            continue
        (hsize, w, h, planes, bpp, compression, _image_size, _xppm, _yppm, used,
         _important) = struct.unpack_from("<IiiHHIIiiII", dib)
        report.expect(f"{label}: info header size", hsize, BITMAP_INFO_HEADER)
        report.expect(f"{label}: width x height", (w, h), (width, height))
        report.expect(f"{label}: planes", planes, 1)
        report.expect(f"{label}: bits per pixel", bpp, 8)
        report.expect(f"{label}: compression (0 is BI_RGB)", compression, 0)
        report.expect(f"{label}: colours used (256 or 0 for a full palette)", used in (0, 256), True)
        stride = (width + 3) & ~3
        report.expect(f"{label}: resource size (40 + 1024 + {stride} x {height})", len(dib),
                      BITMAP_INFO_HEADER + PALETTE_BYTES + stride * height)

        colours = palette(dib)
        blacks = [i for i, c in enumerate(colours) if c == (0, 0, 0)]
        report.expect(f"{label}: palette indexes holding black", blacks, [expected["black_index"][rid]])
        pixels = dib[BITMAP_INFO_HEADER + PALETTE_BYTES:]
        if len(pixels) >= stride * height and h == height and w == width:
            corners = [pixels[0], pixels[width - 1], pixels[(height - 1) * stride],
                       pixels[(height - 1) * stride + width - 1]]
            report.expect(f"{label}: palette index of the four corners", corners,
                          [expected["black_index"][rid]] * 4)
            if rid == 0x1000 and expected["background_all_black"]:
                shown = {colours[pixels[r * stride + c]] for r in range(height) for c in range(width)}
                report.expect(f"{label}: colours drawn", sorted(shown), [(0, 0, 0)])

        art, error = art_dib(args.art, args.gauge, stem)
        if error:
            report.fail(f"{label}: {error}")
        elif dib != art:
            diff = next((i for i in range(min(len(dib), len(art))) if dib[i] != art[i]), min(len(dib), len(art)))
            report.fail(f"{label}: differs from {args.gauge}/{stem}.bmp (without its file header): "
                        f"{len(dib)} vs {len(art)} bytes, first difference at byte {diff}")


def check_shared_palette(pe, report, args):
    """The two gauges' backgrounds use one palette."""
    mine = bitmap_resource(pe, 0x1000)
    if mine is None or len(mine) < BITMAP_INFO_HEADER + PALETTE_BYTES:
        report.fail("background bitmap missing or short; nothing to compare")
        return
    other_gauge = next(g for g in GAUGES if g != args.gauge)
    others = []
    art, error = art_dib(args.art, other_gauge, "background")
    if error:
        report.fail(error)
    else:
        others.append((f"art {other_gauge}/background.bmp", art))
    if args.peer_pe is not None:
        peer = bitmap_resource(args.peer_pe, 0x1000)
        if peer is None:
            report.fail(f"{args.peer}: no background bitmap")
        else:
            others.append((f"{args.peer.name} bitmap 0x1000", peer))
    for label, dib in others:
        if len(dib) < BITMAP_INFO_HEADER + PALETTE_BYTES:
            report.fail(f"{label}: {len(dib)} bytes, too short for a palette")
            continue
        differing = [i for i, (a, b) in enumerate(zip(palette(mine), palette(dib))) if a != b]
        if differing:
            i = differing[0]
            report.fail(f"background palette differs from {label} at {len(differing)} entries, first "
                        f"index {i}: {palette(mine)[i]} vs {palette(dib)[i]}")


def check_click(pe, report, args):
    """The CLICK wave: the art generator's click.wav, laid out as the wave reader expects, the
    same bytes in both modules."""
    wave = resources(pe).get((RT_RCDATA, "CLICK", LANG_ENGLISH_UK))
    if wave is None:
        report.fail("RT_RCDATA 'CLICK' (English, United Kingdom) missing")
        return
    report.expect("size", len(wave), CLICK_SIZE)
    if len(wave) >= 58:
        fields = [
            ("RIFF id", wave[0:4], b"RIFF"),
            ("RIFF length", struct.unpack_from("<I", wave, 4)[0], 1372),
            ("form type", wave[8:12], b"WAVE"),
            ("chunk at 12", wave[12:16], b"fmt "),
            ("fmt length", struct.unpack_from("<I", wave, 16)[0], 18),
            ("format tag, channels", struct.unpack_from("<HH", wave, 20), (1, 1)),
            ("samples per second, bytes per second", struct.unpack_from("<II", wave, 24), (22050, 22050)),
            ("block alignment, bits per sample, extra count", struct.unpack_from("<HHH", wave, 32), (1, 8, 28)),
            ("chunk at 38", wave[38:42], b"fact"),
            ("fact length, samples", struct.unpack_from("<II", wave, 42), (4, 1322)),
            ("chunk at 50", wave[50:54], b"data"),
            ("data length", struct.unpack_from("<I", wave, 54)[0], 1322),
            ("data body from 58 to the end", len(wave) - 58, struct.unpack_from("<I", wave, 54)[0]),
        ]
        for what, got, want in fields:
            report.expect(what, got, want)
    else:
        report.fail(f"{len(wave)} bytes, too short to hold the chunk headers")
    path = pathlib.Path(args.art) / "click.wav"
    try:
        art = path.read_bytes()
        if wave != art:
            report.fail(f"differs from {path}: {len(wave)} vs {len(art)} bytes")
    except OSError as error:
        report.fail(f"cannot read {path}: {error.strerror}")
    if args.peer_pe is not None:
        peer = resources(args.peer_pe).get((RT_RCDATA, "CLICK", LANG_ENGLISH_UK))
        if peer != wave:
            got = "missing" if peer is None else f"{len(peer)} bytes that differ"
            report.fail(f"{args.peer.name} CLICK: {got}, want the same {len(wave)} bytes")


# The click's sound element as a module holds it at load: its wave resource's name zero-padded to
# 32 characters, then its sound object, null until install makes one.
CLICK_ELEMENT = b"CLICK".ljust(32, b"\0") + b"\0" * 4


def check_click_element(pe, report, args):
    """The sound element that names the CLICK wave: once in the module's writable data (install
    writes its sound object there), with no sound object at load."""
    places = []
    for section in pe.sections:
        if not section.Characteristics & IMAGE_SCN_MEM_WRITE:
            continue
        data = section.get_data()
        at = data.find(CLICK_ELEMENT)
        while at >= 0:
            places.append(pe.OPTIONAL_HEADER.ImageBase + section.VirtualAddress + at)
            at = data.find(CLICK_ELEMENT, at + 1)
    report.expect("CLICK elements with a null sound object in writable data", len(places), 1)


GROUPS = [
    ("headers", check_headers),
    ("exports", check_exports),
    ("imports", check_imports),
    ("code", check_code),
    ("relocations", check_relocations),
    ("records", host_contract.check_records),
    ("calling convention", host_contract.check_calling_convention),
    ("start-up code", host_contract.check_start_up_code),
    ("resource table", check_resource_table),
    ("bitmaps", check_bitmaps),
    ("shared palette", check_shared_palette),
    ("click wave", check_click),
    ("click element", check_click_element),
]


def load(path):
    try:
        return pefile.PE(str(path)), None
    except (OSError, pefile.PEFormatError) as error:
        return None, f"cannot read {path} as a PE image: {error}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("module", type=pathlib.Path)
    parser.add_argument("--gauge", required=True, choices=sorted(GAUGES))
    parser.add_argument("--art", required=True, type=pathlib.Path)
    parser.add_argument("--peer", type=pathlib.Path)
    parser.add_argument("--groups", help="comma-separated groups to run (default: all): "
                        + ", ".join(name for name, _ in GROUPS))
    args = parser.parse_args()

    pe, error = load(args.module)
    if error:
        print(f"FAIL {args.module.name}: {error}")
        return 2
    args.peer_pe = None
    if args.peer is not None:
        args.peer_pe, error = load(args.peer)
        if error:
            print(f"FAIL {args.module.name} peer: {error}")
            return 2

    chosen = GROUPS
    if args.groups:
        names = [name.strip() for name in args.groups.split(",")]
        unknown = sorted(set(names) - {name for name, _ in GROUPS})
        if unknown:
            print(f"FAIL {args.module.name}: unknown groups {unknown}")
            return 2
        chosen = [(name, check) for name, check in GROUPS if name in names]
    report = Report(args.module.name)
    for group, check in chosen:
        report.start(group)
        check(pe, report, args)
        report.finish()
    if report.failed_groups:
        print(f"{args.module.name}: failed: {', '.join(report.failed_groups)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
