#!/usr/bin/python3
"""Writes the panel bench's zip for designers.

    make_bench_zip.py --version-file VERSION --bench panel_host.exe --strip STRIP --gauges DIR
                      --readme bench_README.txt.in --sample DIR --background FILE --out DIR

OUT/zel-panel-bench-VERSION.zip holds one folder, zel-panel-bench-VERSION/, with panel_host.exe
(stripped with STRIP, i686-w64-mingw32-strip), README.txt (the template with its version and the
background's name filled in, Windows line ends), sample_aircraft/panel/ (the sample folder's
panel.cfg with Windows line ends, the background picture under the name its file= lines give, and
the two gauge modules from DIR) and SHA256SUMS. As for the gauges' zip, every entry carries one
fixed time and mode, so the same files always give the same zip.
"""

import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

from make_release_zip import GAUGES, write_or_explain

SAMPLE = "sample_aircraft/panel"


def background_name(config_text):
    """The one picture that the sample configuration's windows name in file= lines."""
    names = {m.group(1).strip() for m in re.finditer(r"(?im)^\s*file\s*=\s*([^\r\n;]+?)\s*(?://.*)?$", config_text)}
    if len(names) != 1:
        raise ValueError(f"the sample panel.cfg names {sorted(names) or 'no'} background pictures; want one")
    return names.pop()


def stripped(bench, strip):
    """The program without its symbols. strip writes the time of stripping into the PE header's
    time stamp, which nothing reads in a program: it is set back to zero, as the link left it, and
    the header's checksum made again, so that the same program always gives the same bytes."""
    with tempfile.TemporaryDirectory() as work:
        out = pathlib.Path(work) / "panel_host.exe"
        result = subprocess.run([strip, "-o", str(out), str(bench)], capture_output=True, text=True)
        if result.returncode != 0:
            raise OSError(f"{strip} failed on {bench}: {result.stderr.strip()}")
        data = bytearray(out.read_bytes())
    pe = int.from_bytes(data[60:64], "little")
    if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{bench} is not a Windows program")
    data[pe + 8:pe + 12] = bytes(4)
    data[pe + 88:pe + 92] = pe_checksum(data, pe + 88).to_bytes(4, "little")
    return bytes(data)


def pe_checksum(data, field):
    """The PE header's checksum of `data` (with its checksum field at `field` counted as zero):
    the 16-bit one's-complement-style sum that strip wrote over the time stamp, plus the length."""
    total = 0
    padded = bytes(data) + b"\0" * (len(data) % 2)
    for offset in range(0, len(padded), 2):
        if field <= offset < field + 4:
            continue
        total += padded[offset] | padded[offset + 1] << 8
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def bench_files(version, args):
    """The zip's files as (name, bytes); write_release_zip adds SHA256SUMS."""
    for needed in [args.bench, args.background, args.sample / "panel.cfg"] + [args.gauges / g for g in GAUGES]:
        if not needed.is_file():
            raise FileNotFoundError(f"{needed} is missing; ./run build writes it")
    config = args.sample.joinpath("panel.cfg").read_text(encoding="ascii")
    picture = background_name(config)
    readme = args.readme.read_text(encoding="utf-8").replace("@VERSION@", version).replace("@BACKGROUND@", picture)
    files = [("panel_host.exe", stripped(args.bench, args.strip)),
             ("README.txt", readme.replace("\n", "\r\n").encode("utf-8")),
             (f"{SAMPLE}/panel.cfg", config.replace("\r\n", "\n").replace("\n", "\r\n").encode("ascii")),
             (f"{SAMPLE}/{picture}", args.background.read_bytes())]
    files += [(f"{SAMPLE}/{g}", (args.gauges / g).read_bytes()) for g in GAUGES]
    return files


def main():
    parser = argparse.ArgumentParser()
    for option in ("--version-file", "--bench", "--gauges", "--readme", "--sample", "--background", "--out"):
        parser.add_argument(option, type=pathlib.Path, required=True)
    parser.add_argument("--strip", required=True)
    args = parser.parse_args()
    return write_or_explain("make_bench_zip", args.version_file, args.out, "zel-panel-bench",
                            lambda version: bench_files(version, args))


if __name__ == "__main__":
    sys.exit(main())
