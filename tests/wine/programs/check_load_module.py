#!/usr/bin/python3
"""Runs load_module.exe under Wine and checks what it printed.

    check_load_module.py --gauge lumatog|ombrix MODULE.gau -- WINE_COMMAND... LOAD_MODULE.exe
    check_load_module.py --bad-input NOT_A_DLL -- WINE_COMMAND... LOAD_MODULE.exe

With --gauge the module is loaded twice: once into a fresh process, where it must sit at its
preferred base (the fixed base of the gauge's link), and once as a copy while the module itself
holds that base, so that the copy must be relocated whatever else the process holds. Both times
every printed `key=value` must match the table for that gauge, and no key may be missing or extra. With --bad-input the loader is given a file that is
not a DLL and a path where no file is: each time it must exit 2 with one error line naming the path
and print no record.

Every mismatch is printed with what the loader printed; the exit status is 1 when anything failed.
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

# The element chain and the import record are the same in both gauges: background (0x1000) whose
# next list holds the OFF icon (0x2003) whose next list holds the ON icon (0x2000), at load the
# OFF icon shown and the ON icon hidden (bit 30).
SHARED = {
    "DllMain.exported": "0",
    "Linkage.memory": "data",
    "Linkage.writable": None,
    "Linkage.ModuleID": "0x13",
    "Linkage.ModuleInit": "code",
    "Linkage.ModuleDeinit": "code",
    "Linkage.ModuleFlags": "0x0",
    "Linkage.ModulePriority": "0x0",
    "Linkage.DialogTable": "null",
    "Linkage.gauge_header_ptr": "data",
    "Linkage.init_deinit_called": "1",
    "ImportTable.memory": "data",
    "ImportTable.writable": "1",
    "ImportTable.PANELSentry.fnID": "0xf",
    "ImportTable.PANELSentry.fnptr": "null",
    "ImportTable.dummyentry.fnID": "0x0",
    "ImportTable.dummyentry.fnptr": "null",
    "gauge_header.version": "610",
    "gauge_header.reserved": "0",
    "gauge_header.size_value": "38",
    "gauge_header.host_fields_not_zero": "0",
    "gauge_header.gauge_name.memory": "data",
    **{f"gauge_header.{r}_routine": "code"
       for r in ("query", "install", "initialize", "update", "generate", "draw", "kill")},
    "gauge_header.elements_list": "data",
}

ELEMENTS = [
    # name, type, resource id, x, y, image flags, failure list, next list
    ("background", "0", "0x1000", "0", "0", "0x1", "null", "data"),
    ("off_icon", "4", "0x2003", "20", "20", "0x3", "data", "data"),
    ("on_icon", "4", "0x2000", "21", "20", "0x40000003", "data", "null"),
]
for name, etype, rid, x, y, flags, failures, following in ELEMENTS:
    SHARED.update({
        f"{name}.record": "data",
        f"{name}.element_type": etype,
        f"{name}.resource_id": rid,
        f"{name}.x": x,
        f"{name}.y": y,
        f"{name}.image_flags": flags,
        f"{name}.gauge_is_header": "1",
        f"{name}.failure_list": failures,
        f"{name}.next_element": following,
    })
    if failures == "data":  # one entry for host failure 1, then the end of the list
        SHARED.update({f"{name}.failure_list[0].failure_key": "1", f"{name}.failure_list[1].failure_key": "0"})
    if following == "data":  # one child, then the null that ends the list
        SHARED[f"{name}.next_element[1]"] = "null"
    if etype == "4":
        SHARED.update({f"{name}.num_icons": "2", f"{name}.switch_type": "0", f"{name}.cur_icon": "0"})

GAUGES = {
    "lumatog": {**SHARED, "gauge_header.gauge_name": "ZEL Nav Lights Switch", "Linkage.init_is_deinit": "0"},
    "ombrix": {**SHARED, "gauge_header.gauge_name": "Toggle-type Master Switch", "Linkage.init_is_deinit": "1"},
}

# How the module is loaded: extra loader arguments and what module.at_preferred_base must be.
LOADS = [
    ("at its preferred base", [], "1"),
    ("away from its preferred base", ["--away-from-base"], "0"),
]


def run(command):
    """Exit status, stdout and stderr of one run. The output goes to files, not pipes: the first
    Wine program of a fresh wineserver starts Wine's own services, which inherit its output handles
    and keep a pipe open long after the program has exited."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            rc = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=120).returncode
        except subprocess.TimeoutExpired:
            rc = "none (killed after 120 s)"
        texts = []
        for f in (out, err):
            f.seek(0)
            texts.append(f.read().decode("utf-8", "replace"))
    return rc, texts[0], texts[1]


def shown(text):
    text = text.strip()
    return repr(text if len(text) < 400 else text[:400] + "...") if text else "nothing"


def check_gauge(gauge, module, loader, failures):
    for label, extra, at_preferred in LOADS:
        case = f"{gauge} loaded {label}"
        rc, out, err = run(loader + extra + [str(module)])
        if rc != 0:
            failures.append(f"{case}: exit {rc}, want 0; stderr {shown(err)}, stdout {shown(out)}")
            continue
        printed = {}
        for line in out.splitlines():
            key, sep, value = line.partition("=")
            if not sep:
                failures.append(f"{case}: line without '=': {line!r}")
            elif key in printed:
                failures.append(f"{case}: {key} printed twice: {printed[key]!r} and {value!r}")
            else:
                printed[key] = value
        want = dict(GAUGES[gauge], **{"module.at_preferred_base": at_preferred})
        for key, value in want.items():
            if key not in printed:
                failures.append(f"{case}: {key} not printed")
            elif value is not None and printed[key] != value:
                failures.append(f"{case}: {key}: got {printed[key]!r}, want {value!r}")
        for key in sorted(set(printed) - set(want)):
            failures.append(f"{case}: unexpected key {key}={printed[key]!r}")


def check_bad_input(not_a_dll, loader, failures):
    cases = [
        ("a file that is not a DLL", not_a_dll),
        ("a path where no file is", not_a_dll.with_name(not_a_dll.name + ".missing.gau")),
    ]
    for label, path in cases:
        case = f"loading {label}"
        rc, out, err = run(loader + [str(path)])
        errors = [line for line in err.splitlines() if line.startswith("load_module:")]
        if rc != 2:
            failures.append(f"{case}: exit {rc}, want 2; stderr {shown(err)}")
        if out.strip():
            failures.append(f"{case}: printed records {shown(out)}, want none")
        if len(errors) != 1 or "error:" not in errors[0] or path.name not in errors[0]:
            failures.append(f"{case}: want one 'load_module: error:' line naming {path.name}, got {errors}")


def main():
    argv = sys.argv[1:]
    if "--" not in argv:
        print("check_load_module: want '-- WINE_COMMAND... LOAD_MODULE.exe' after the options")
        return 2
    split = argv.index("--")
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--gauge", choices=sorted(GAUGES))
    mode.add_argument("--bad-input", type=pathlib.Path)
    parser.add_argument("module", type=pathlib.Path, nargs="?")
    args = parser.parse_args(argv[:split])
    loader = argv[split + 1:]
    if not loader or not pathlib.Path(loader[-1]).is_file():
        print(f"check_load_module: no loader at {loader[-1] if loader else '(none given)'}; "
              "the win32 build makes it (cmake --build --preset win32)")
        return 1

    failures = []
    if args.gauge:
        if args.module is None or not args.module.is_file():
            print(f"check_load_module: no module at {args.module}; the win32 build makes it")
            return 1
        check_gauge(args.gauge, args.module, loader, failures)
    else:
        check_bad_input(args.bad_input, loader, failures)
    for failure in failures:
        print(f"FAIL {failure}")
    if not failures:
        print("ok   " + (f"{args.gauge}: records as built, at its preferred base and relocated"
                         if args.gauge else "bad input: one error line and exit 2"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
