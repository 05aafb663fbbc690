#!/usr/bin/python3
"""Shows that the shipped-file check's contract groups catch what they are there to catch.

    check_contract_faults.py --fixtures DIR --shipped lumatog.gau

DIR holds the contract fixtures of the Windows build (tests/pe/fixtures): contract_fixture.gau,
which keeps the contract, and one module for each way of breaking it that only a build shows (a
routine built with the caller-pops convention, a static constructor). The shipped lumatog.gau is
copied with one record field moved at a time. check_gau.py runs on each with the groups records,
calling convention and start-up code: the good fixture must pass them all, each broken fixture must
fail exactly the group named for it and each moved field the records group, with a message that
names the fault.

Every case that went otherwise is printed with check_gau.py's output; the exit status is 1 then.
"""

import argparse
import pathlib
import struct
import subprocess
import sys
import tempfile

import pefile

import host_contract

CHECK = pathlib.Path(__file__).with_name("check_gau.py")
GROUPS = "records,calling convention,start-up code"

# Built fixtures: file, the group that must fail (None: none may) and a text its failure must hold.
BUILT = [
    ("contract_fixture.gau", None, None),
    ("contract_fixture_cdecl_generate.gau", "calling convention",
     "generate_routine at 0x32f0"),
    ("contract_fixture_static_constructor.gau", "start-up code", "list at 0x32f0"),
]
# What the two failures must say beyond the routine or list they name.
BUILT_DETAIL = {"contract_fixture_cdecl_generate.gau": "pops 0 bytes, want 4 (ret 0x4)",
                "contract_fixture_static_constructor.gau": "holds 1 routines"}

# Fields moved in a copy of the shipped module: what moves (the record, the byte offsets of the two
# words that trade places, or of one word that gets a value) and the failure that must name it.
MOVED = [
    ("gauge_header: the size value moved into the reserved word", "gauge_header", (40, 44),
     "gauge_header.reserved: got 0x26, want 0x0"),
    ("Linkage: gauge_header_ptr moved in front of DialogTable", "Linkage", (20, 24), "Linkage.DialogTable: got 0x"),
    ("ImportTable: the entry id moved behind the pointer", "ImportTable", (0, 4),
     "ImportTable.PANELSentry.fnID: got 0x0, want 0xf"),
    ("ON icon: x and y trade places", "on_icon", (8, 12), "on_icon.position.x: got 0x14, want 0x15"),
    ("ON icon: the image flags moved into the resource id", "on_icon", (4, 16),
     "on_icon.resource_id: got 0x40000003, want 0x2000"),
    ("child mouse rectangle: the mouse function moved into the event mask", "mouse_rect[1]", (28, 32),
     "mouse_rect[1].event_mask: got 0x"),
    ("gauge_header: a host field written in the file", "gauge_header", (48 + 4 * 7, None),
     "gauge_header.host_fields (bytes 48 to 176): 1 words not 0, first [7]"),
]


def record_addresses(pe):
    """Virtual address of each record that MOVED names, followed from Linkage as a host does."""
    image = host_contract.Image(pe)
    linkage = host_contract.export_va(pe, "Linkage")
    header = image.words(linkage + 24, 1)[0]
    background = image.words(image.words(header + 8, 1)[0], 1)[0]
    off_icon = image.words(image.words(background + 28, 1)[0], 1)[0]
    on_icon = image.words(image.words(off_icon + 28, 1)[0], 1)[0]
    rects = host_contract.find_mouse_rects(image)
    return {"Linkage": linkage, "ImportTable": host_contract.export_va(pe, "ImportTable"), "gauge_header": header,
            "on_icon": on_icon, "mouse_rect[1]": rects[0] + 36 if len(rects) == 1 else None}


def moved_copy(shipped, record, offsets, folder, index):
    pe = pefile.PE(str(shipped))
    at = record_addresses(pe)[record]
    data = bytearray(shipped.read_bytes())
    first, second = (pe.get_offset_from_rva(at + offset - pe.OPTIONAL_HEADER.ImageBase)
                     for offset in (offsets[0], offsets[1] if offsets[1] is not None else offsets[0]))
    if offsets[1] is None:
        struct.pack_into("<I", data, first, 1)
    else:
        a, b = struct.unpack_from("<I", data, first)[0], struct.unpack_from("<I", data, second)[0]
        struct.pack_into("<I", data, first, b)
        struct.pack_into("<I", data, second, a)
    path = pathlib.Path(folder) / f"moved_{index}_{shipped.name}"
    path.write_bytes(bytes(data))
    return path


def run_check(module):
    run = subprocess.run([sys.executable, str(CHECK), str(module), "--gauge", "lumatog", "--art", str(module.parent),
                          "--groups", GROUPS], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def judge(label, module, failing_group, text, failures, alone=True):
    """Runs the check on one module: with `alone`, only `failing_group` may fail; otherwise it must
    fail and others may too (a moved pointer also hides the routines behind it)."""
    rc, output = run_check(module)
    failed = sorted({line.split(": ", 1)[0].split(" ", 2)[2] for line in output.splitlines()
                     if line.startswith("FAIL ") and line.count(" ") >= 2 and ": " in line})
    if failing_group is None:
        if rc != 0:
            failures.append(f"{label}: want every contract group to pass, got exit {rc}:\n{output}")
        return
    if rc != 1 or (failed != [failing_group] if alone else failing_group not in failed):
        failures.append(f"{label}: want exit 1 and the group {failing_group!r} failed{' alone' if alone else ''}, "
                        f"got exit {rc} and {failed}:\n{output}")
    else:
        for wanted in (text, BUILT_DETAIL.get(module.name)):
            if wanted is not None and wanted not in output:
                failures.append(f"{label}: the failure does not say {wanted!r}:\n{output}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--fixtures", required=True, type=pathlib.Path)
    parser.add_argument("--shipped", required=True, type=pathlib.Path)
    args = parser.parse_args()
    for path in [args.shipped] + [args.fixtures / name for name, _, _ in BUILT]:
        if not path.is_file():
            print(f"FAIL no module at {path}; the win32 build makes it (cmake --build --preset win32)")
            return 1

    failures = []
    for name, group, text in BUILT:
        judge(name, args.fixtures / name, group, text, failures)
    with tempfile.TemporaryDirectory() as folder:
        for index, (label, record, offsets, text) in enumerate(MOVED):
            judge(label, moved_copy(args.shipped, record, offsets, folder, index), "records", text, failures,
                  alone=False)
    for failure in failures:
        print(f"FAIL {failure}")
    if not failures:
        print(f"ok   the good fixture passes; {len(BUILT) - 1} broken fixtures and {len(MOVED)} moved fields "
              "are each caught by their group")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
