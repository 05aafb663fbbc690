"""The contract between a gauge module and the panel system, read from the built file alone.

A host was not built from our headers, so these checks take nothing from them: the record layouts
below are this file's own table of 32-bit word offsets, the routines are found by following the
records from the `Linkage` export, and the calling convention is read from the routines' machine
code. Three groups for check_gau.py:

  records             Linkage, ImportTable, gauge_header (with its zeroed host-owned tail), the
                      three elements of the chain and the four mouse rectangles, each field read
                      at its offset and compared with the value the gauges put there;
  calling convention  every `ret` on every path of the seven header routines, module_init,
                      module_deinit, the child rectangle's mouse function and DllMain pops exactly
                      the routine's arguments (__stdcall: the callee pops);
  start-up code       nothing that a C runtime would have to run before the host's first call: no
                      .CRT, .ctors/.dtors, .init_array/.fini_array or .tls section, no TLS
                      directory, and empty constructor and destructor lists.
"""

import re
import shutil
import struct
import subprocess

IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_REL_BASED_HIGHLOW = 3
DIR_TLS = 9

# Byte offsets of the fields of the host's records in the 32-bit module, and each record's size.
LINKAGE = {"ModuleID": 0, "ModuleInit": 4, "ModuleDeinit": 8, "ModuleFlags": 12, "ModulePriority": 16,
           "DialogTable": 20, "gauge_header_ptr": 24}
LINKAGE_BYTES = 28
IMPORT_TABLE = {"PANELSentry.fnID": 0, "PANELSentry.fnptr": 4, "dummyentry.fnID": 8, "dummyentry.fnptr": 12}
IMPORT_TABLE_BYTES = 16
ROUTINES = ["query_routine", "install_routine", "initialize_routine", "update_routine", "generate_routine",
            "draw_routine", "kill_routine"]
GAUGE_HEADER = {"gauge_header_version": 0, "gauge_name": 4, "elements_list": 8,
                **{name: 12 + 4 * i for i, name in enumerate(ROUTINES)},
                "reserved": 40, "size_value": 44}
GAUGE_HEADER_HOST_FIELDS = 48       # the host-owned tail starts here ...
GAUGE_HEADER_HOST_FIELD_BYTES = 128  # ... and holds 32 words, all 0 in the file
ELEMENT_HEADER = {"element_type": 0, "resource_id": 4, "position.x": 8, "position.y": 12, "image_flags": 16,
                  "gauge": 20, "failure_list": 24, "next_element": 28}
ELEMENT_STATIC_IMAGE = {**ELEMENT_HEADER, "image": 32, "reserved": 36}
ELEMENT_STATIC_IMAGE_BYTES = 40
ELEMENT_ICON = {**ELEMENT_HEADER, "image": 32, "num_icons": 36, "switch_type": 40, "switch_count": 44,
                "cur_icon": 48, "dst_icon": 52, "picon_data": 56}
ELEMENT_ICON_BYTES = 60
FAILURE_RECORD_BYTES = 8
MOUSERECT = {"rect_type": 0, "relative_box.x": 4, "relative_box.y": 8, "relative_box.width": 12,
             "relative_box.height": 16, "cursor": 20, "help_id": 24, "event_mask": 28, "mouse_function": 32}
MOUSERECT_BYTES = 36

# Special values in the tables of wanted values: a pointer to code, to data, or to the header.
CODE, DATA, HEADER = "a pointer to code", "a pointer to data", "the address of gauge_header"
NONE = 0xFFFFFFFF  # cursor -1

GAUGE_NAMES = {"lumatog": "ZEL Nav Lights Switch", "ombrix": "Toggle-type Master Switch"}
# ombrix fills both of Linkage's routine fields with one empty routine, lumatog with two.
INIT_IS_DEINIT = {"lumatog": False, "ombrix": True}

WANT_LINKAGE = {"ModuleID": 0x13, "ModuleInit": CODE, "ModuleDeinit": CODE, "ModuleFlags": 0,
                "ModulePriority": 0, "DialogTable": 0, "gauge_header_ptr": DATA}
WANT_IMPORT_TABLE = {"PANELSentry.fnID": 0x0F, "PANELSentry.fnptr": 0, "dummyentry.fnID": 0,
                     "dummyentry.fnptr": 0}
WANT_GAUGE_HEADER = {"gauge_header_version": 610, "gauge_name": DATA, "elements_list": DATA,
                     **{name: CODE for name in ROUTINES}, "reserved": 0, "size_value": 38}
# The chain: background, whose next list holds the OFF icon, whose next list holds the ON icon.
WANT_ELEMENTS = [
    ("background", ELEMENT_STATIC_IMAGE, ELEMENT_STATIC_IMAGE_BYTES,
     {"element_type": 0, "resource_id": 0x1000, "position.x": 0, "position.y": 0, "image_flags": 1,
      "gauge": HEADER, "failure_list": 0, "next_element": DATA, "image": 0, "reserved": 0}),
    ("off_icon", ELEMENT_ICON, ELEMENT_ICON_BYTES,
     {"element_type": 4, "resource_id": 0x2003, "position.x": 20, "position.y": 20, "image_flags": 3,
      "gauge": HEADER, "failure_list": DATA, "next_element": DATA, "image": 0, "num_icons": 2,
      "switch_type": 0, "switch_count": 0, "cur_icon": 0, "dst_icon": 0, "picon_data": 0}),
    ("on_icon", ELEMENT_ICON, ELEMENT_ICON_BYTES,
     {"element_type": 4, "resource_id": 0x2000, "position.x": 21, "position.y": 20, "image_flags": 0x40000003,
      "gauge": HEADER, "failure_list": DATA, "next_element": 0, "image": 0, "num_icons": 2,
      "switch_type": 0, "switch_count": 0, "cur_icon": 0, "dst_icon": 0, "picon_data": 0}),
]
# The failure list of both icons: host failure 1, then the all-zero end entry.
WANT_FAILURE_WORDS = [1, 0, 0, 0]
# Parent, the one clickable child 40 x 60 at (0, 0), end of parent, end of list.
WANT_MOUSE_RECTS = [
    {"rect_type": 1, "relative_box.x": 0, "relative_box.y": 0, "relative_box.width": 0, "relative_box.height": 0,
     "cursor": NONE, "help_id": 0, "event_mask": 0, "mouse_function": 0},
    {"rect_type": 2, "relative_box.x": 0, "relative_box.y": 0, "relative_box.width": 40, "relative_box.height": 60,
     "cursor": 5, "help_id": 0, "event_mask": 0x20000000, "mouse_function": CODE},
    {"rect_type": 3, "relative_box.x": 0, "relative_box.y": 0, "relative_box.width": 0, "relative_box.height": 0,
     "cursor": NONE, "help_id": 0, "event_mask": 0, "mouse_function": 0},
    {"rect_type": 0, "relative_box.x": 0, "relative_box.y": 0, "relative_box.width": 0, "relative_box.height": 0,
     "cursor": NONE, "help_id": 0, "event_mask": 0, "mouse_function": 0},
]

# Bytes that each routine's `ret` must pop: four for each 32-bit argument.
ROUTINE_POPS = {"query_routine": 0, "install_routine": 4, "initialize_routine": 0, "update_routine": 0,
                "generate_routine": 4, "draw_routine": 0, "kill_routine": 0, "Linkage.ModuleInit": 0,
                "Linkage.ModuleDeinit": 0, "mouse function": 8, "DllMain": 12}

START_UP_SECTIONS = re.compile(r"^\.(CRT|ctors|dtors|init_array|fini_array|preinit_array|tls|init|fini)(\$|\.|$)")


class Image:
    """Reads 32-bit words of the module at virtual addresses, as the host sees them once loaded."""

    def __init__(self, pe):
        self.pe = pe
        self.base = pe.OPTIONAL_HEADER.ImageBase
        self.size = pe.OPTIONAL_HEADER.SizeOfImage

    def section(self, va):
        rva = va - self.base
        for section in self.pe.sections:
            if section.VirtualAddress <= rva < section.VirtualAddress + max(section.Misc_VirtualSize,
                                                                            section.SizeOfRawData):
                return section
        return None

    def is_code(self, va):
        section = self.section(va)
        return bool(section and section.Characteristics & IMAGE_SCN_MEM_EXECUTE)

    def is_data(self, va):
        section = self.section(va)
        return bool(section and not section.Characteristics & IMAGE_SCN_MEM_EXECUTE)

    def holds(self, va, size):
        """True when [va, va + size) lies inside one section of the image."""
        section = self.section(va)
        if section is None:
            return False
        start = section.VirtualAddress + self.base
        return va + size <= start + max(section.Misc_VirtualSize, section.SizeOfRawData)

    def words(self, va, count):
        return list(struct.unpack(f"<{count}I", self.pe.get_data(va - self.base, 4 * count)))

    def fields(self, va, layout, size):
        words = self.words(va, size // 4)
        return {name: words[offset // 4] for name, offset in layout.items()}

    def string(self, va, limit=256):
        data = self.pe.get_data(va - self.base, limit)
        return data.split(b"\0", 1)[0].decode("latin-1") if b"\0" in data else None


def export_va(pe, name):
    export = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    for symbol in export.symbols if export else []:
        if symbol.name == name.encode():
            return pe.OPTIONAL_HEADER.ImageBase + symbol.address
    return None


def hexed(value):
    return f"0x{value:x}" if isinstance(value, int) else repr(value)


def compare_fields(report, image, record, got, want, header_va):
    """Each field against its wanted value or kind of pointer; returns False when one differs."""
    same = True
    for name, wanted in want.items():
        value = got[name]
        if wanted == CODE:
            ok = image.is_code(value)
        elif wanted == DATA:
            ok = image.is_data(value)
        elif wanted == HEADER:
            ok = value == header_va
        else:
            ok = value == wanted
        if not ok:
            shown = wanted if isinstance(wanted, str) else hexed(wanted)
            report.fail(f"{record}.{name}: got {hexed(value)}, want {shown}")
            same = False
    return same


def read_record(report, image, record, va, layout, size, want, header_va=None):
    if not image.holds(va, size):
        report.fail(f"{record} at {hexed(va)}: its {size} bytes are not inside one section of the image")
        return None
    got = image.fields(va, layout, size)
    compare_fields(report, image, record, got, want, header_va)
    return got


def find_mouse_rects(image):
    """Addresses in data sections where the four wanted mouse rectangles start, found by their
    values: no record of the host points at them (only install passes them)."""
    first = [WANT_MOUSE_RECTS[0][name] for name in MOUSERECT]
    pattern = struct.pack(f"<{len(first)}I", *first) + struct.pack("<I", WANT_MOUSE_RECTS[1]["rect_type"])
    found = []
    for section in image.pe.sections:
        if section.Characteristics & IMAGE_SCN_MEM_EXECUTE:
            continue
        data = section.get_data()
        at = data.find(pattern)
        while at >= 0:
            if at % 4 == 0:
                found.append(image.base + section.VirtualAddress + at)
            at = data.find(pattern, at + 1)
    return found


def walk_records(pe, report, gauge):
    """Follows Linkage to every record and checks each field; returns the routines to disassemble,
    name -> address, as far as the records could be followed."""
    image = Image(pe)
    routines = {"DllMain": image.base + pe.OPTIONAL_HEADER.AddressOfEntryPoint}
    linkage_va, imports_va = export_va(pe, "Linkage"), export_va(pe, "ImportTable")
    if imports_va is None:
        report.fail("no ImportTable export")
    else:
        read_record(report, image, "ImportTable", imports_va, IMPORT_TABLE, IMPORT_TABLE_BYTES, WANT_IMPORT_TABLE)
    if linkage_va is None:
        report.fail("no Linkage export")
        return routines
    linkage = read_record(report, image, "Linkage", linkage_va, LINKAGE, LINKAGE_BYTES, WANT_LINKAGE)
    if linkage is None:
        return routines
    for field in ("ModuleInit", "ModuleDeinit"):
        if image.is_code(linkage[field]):
            routines[f"Linkage.{field}"] = linkage[field]
    report.expect("Linkage: one routine in both ModuleInit and ModuleDeinit",
                  linkage["ModuleInit"] == linkage["ModuleDeinit"], INIT_IS_DEINIT[gauge])

    header_va = linkage["gauge_header_ptr"]
    header_bytes = GAUGE_HEADER_HOST_FIELDS + GAUGE_HEADER_HOST_FIELD_BYTES
    header = read_record(report, image, "gauge_header", header_va, GAUGE_HEADER, header_bytes, WANT_GAUGE_HEADER)
    if header is None:
        return routines
    tail = image.words(header_va + GAUGE_HEADER_HOST_FIELDS, GAUGE_HEADER_HOST_FIELD_BYTES // 4)
    written = [(i, word) for i, word in enumerate(tail) if word != 0]
    if written:
        report.fail(f"gauge_header.host_fields (bytes {GAUGE_HEADER_HOST_FIELDS} to {header_bytes}): "
                    f"{len(written)} words not 0, first [{written[0][0]}] = {hexed(written[0][1])}")
    routines.update({name: header[name] for name in ROUTINES if image.is_code(header[name])})
    if image.is_data(header["gauge_name"]):
        report.expect("gauge_header.gauge_name", image.string(header["gauge_name"]), GAUGE_NAMES[gauge])

    # The element list: the host takes its first entry, the head.
    if image.is_data(header["elements_list"]):
        element_va = image.words(header["elements_list"], 1)[0]
        for name, layout, size, want in WANT_ELEMENTS:
            element = read_record(report, image, name, element_va, layout, size, want, header_va)
            if element is None:
                break
            if want["failure_list"] == DATA and image.is_data(element["failure_list"]):
                report.expect(f"{name}.failure_list words", image.words(element["failure_list"], 4),
                              WANT_FAILURE_WORDS)
            if want["next_element"] != DATA or not image.is_data(element["next_element"]):
                break
            element_va, end = image.words(element["next_element"], 2)
            report.expect(f"{name}.next_element[1]", end, 0)
    else:
        report.fail("gauge_header.elements_list does not lead to data; the elements cannot be read")

    found = find_mouse_rects(image)
    if len(found) != 1:
        report.fail(f"mouse rectangles: {len(found)} places in the data begin with the parent record "
                    f"followed by a child, want exactly 1 (at {[hexed(va) for va in found]})")
        return routines
    for i, want in enumerate(WANT_MOUSE_RECTS):
        rect = read_record(report, image, f"mouse_rect[{i}]", found[0] + i * MOUSERECT_BYTES, MOUSERECT,
                           MOUSERECT_BYTES, want)
        if rect is not None and want["mouse_function"] == CODE and image.is_code(rect["mouse_function"]):
            routines["mouse function"] = rect["mouse_function"]
    return routines


def check_records(pe, report, args):
    """The records a host reads, at the host's offsets, hold the gauges' values."""
    walk_records(pe, report, args.gauge)


# ------------------------------------------------------------------------------ calling convention

INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(.*?)\s*$")
JUMP_TARGET = re.compile(r"^(?:0x)?([0-9a-f]+)\b")


def disassembly(path):
    """The file's code as objdump lists it, or an error text."""
    objdump = shutil.which("i686-w64-mingw32-objdump")
    if objdump is None:
        return None, "i686-w64-mingw32-objdump is not on PATH"
    run = subprocess.run([objdump, "-d", "--no-show-raw-insn", str(path)], capture_output=True, text=True)
    if run.returncode != 0:
        return None, f"objdump exit {run.returncode}: {run.stderr.strip()}"
    return run.stdout, None


def instructions(path):
    """address -> (mnemonic, operands) of every instruction in the file, or an error text."""
    text, error = disassembly(path)
    if error:
        return None, error
    listing = {}
    for line in text.splitlines():
        match = INSTRUCTION.match(line)
        if not match or match.group(2).startswith("(bad)"):
            continue
        text = match.group(2).split("#")[0].strip()
        words = text.split(None, 1)
        if not words:
            continue
        if words[0] in ("repz", "rep", "bnd") and len(words) > 1:  # prefixes of a ret or jump
            words = words[1].split(None, 1)
        listing[int(match.group(1), 16)] = (words[0], words[1] if len(words) > 1 else "")
    return listing, None


def returns_of(listing, entry):
    """Follows every path from `entry`: the bytes each reachable `ret` pops, by address, and the
    places where a path cannot be followed (an indirect jump, an address with no instruction)."""
    ordered = sorted(listing)
    following = {address: ordered[i + 1] for i, address in enumerate(ordered[:-1])}
    pops, stuck, seen, todo = {}, [], set(), [entry]
    while todo:
        address = todo.pop()
        while address not in seen:
            seen.add(address)
            if address not in listing:
                stuck.append(f"0x{address:x}: no instruction there")
                break
            mnemonic, operands = listing[address]
            if mnemonic in ("ret", "retl"):
                pops[address] = int(operands.lstrip("$"), 16) if operands else 0
                break
            if mnemonic in ("ud2", "hlt", "int3"):
                break
            if mnemonic.startswith(("j", "loop")):
                target = JUMP_TARGET.match(operands)
                if target is None:
                    stuck.append(f"0x{address:x}: {mnemonic} {operands}: an indirect jump")
                    break
                if mnemonic in ("jmp", "jmpl"):
                    address = int(target.group(1), 16)
                    continue
                todo.append(int(target.group(1), 16))
            if address not in following:
                stuck.append(f"0x{address:x}: the code ends without a return")
                break
            address = following[address]
    return pops, stuck


def check_calling_convention(pe, report, args):
    """Each routine the host calls pops exactly its arguments on every return (__stdcall)."""
    routines = walk_records(pe, _Silent(), args.gauge)
    missing = sorted(set(ROUTINE_POPS) - set(routines))
    if missing:
        report.fail(f"routines not found from the records: {missing} (see the records group)")
    listing, error = instructions(args.module)
    if error:
        report.fail(error)
        return
    for name, address in sorted(routines.items()):
        pops, stuck = returns_of(listing, address)
        want = ROUTINE_POPS[name]
        if stuck:
            report.fail(f"{name} at 0x{address:x}: cannot follow every path: {stuck[:3]}")
        if not pops:
            report.fail(f"{name} at 0x{address:x}: no ret reached")
        wrong = {at: popped for at, popped in pops.items() if popped != want}
        for at, popped in sorted(wrong.items()):
            wanted = f"ret 0x{want:x}" if want else "ret"
            report.fail(f"{name} at 0x{address:x}: the ret at 0x{at:x} pops {popped} bytes, want {want} ({wanted})")


class _Silent:
    """A report that keeps nothing: the calling convention group follows the records without
    repeating the records group's findings."""

    def fail(self, _message):
        pass

    def expect(self, _what, _got, _want):
        pass


# ------------------------------------------------------------------------------------ start-up code

def check_start_up_code(pe, report, _args):
    """Nothing that must run before the host's first call: the module has no C runtime."""
    for section in pe.sections:
        name = section.Name.rstrip(b"\0").decode("ascii", "replace")
        if START_UP_SECTIONS.match(name):
            report.fail(f"section {name}: start-up or thread-local data, want none")
    tls = pe.OPTIONAL_HEADER.DATA_DIRECTORY[DIR_TLS]
    report.expect("TLS directory (rva, size)", (tls.VirtualAddress, tls.Size), (0, 0))

    # The toolchain's default linker script places the constructor and destructor lists in the code
    # section: each a word -1, the routines' addresses (every one with a base relocation), then a
    # word 0. The gauges' own linker script places no such list at all (a .ctors input section is an
    # orphan that stops their link), so a module may have none; one that has a list must hold no
    # routine.
    image = Image(pe)
    relocated = {image.base + e.rva for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", [])
                 for e in block.entries if e.type == IMAGE_REL_BASED_HIGHLOW}
    lists = []
    for section in pe.sections:
        if not section.Characteristics & IMAGE_SCN_MEM_EXECUTE:
            continue
        data = section.get_data()
        start = image.base + section.VirtualAddress
        words = struct.unpack(f"<{len(data) // 4}I", data[:len(data) // 4 * 4])
        for i, word in enumerate(words):
            if word != 0xFFFFFFFF:
                continue
            entries = []
            j = i + 1
            while j < len(words) and start + 4 * j in relocated and image.is_code(words[j]):
                entries.append(words[j])
                j += 1
            if j < len(words) and words[j] == 0:
                lists.append((start + 4 * i, entries))
    for at, entries in lists:
        if entries:
            report.fail(f"constructor or destructor list at 0x{at:x} holds {len(entries)} routines "
                        f"({', '.join(hexed(e) for e in entries[:4])}), want none")
