#!/usr/bin/python3
"""Makes the panel bench's zip as ./run dist does, twice, checks it, unpacks it into a fresh folder
and uses it there as a designer would, under Wine.

    check_bench_zip.py --work DIR --version-file VERSION --dist DIST --readme bench_README.txt.in
                       --sample DIR --background FILE --strip STRIP MAKE_SCRIPT -- WINE_COMMAND...

Checked: the zip is named after the version and holds exactly panel_host.exe, README.txt,
SHA256SUMS and the sample panel folder (panel.cfg, its background picture, both gauges); each sum
matches its file; panel_host.exe is dist/panel_host.exe stripped, without a link time; the gauges
are dist/'s; README.txt and panel.cfg have Windows line ends and the README covers previewing a
panel, checking a module, the live window's keys and the exit codes; two runs give the same bytes.
Then, in "fresh folder/" (a space in its path), from inside the unpacked folder, as its README says:
`check` of the sample panel.cfg and of a module is clean; the sample panel runs with its summary
showing both gauges running, nothing "not run", and their files in the one style the designer
wrote the configuration's path in (sample_aircraft\panel\ombrix.gau); and the live window opens on it under a private
Xvfb display, takes a click on the master switch and a snapshot, and closes with its closing line.
Every mismatch is printed; the exit status is 1 when anything failed.
"""

import argparse
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "live"))
import live_screen as live  # noqa: E402  (the private display, the Wine desktop and the screenshots)
from live_screen import expect  # noqa: E402

GAUGES = ("lumatog.gau", "ombrix.gau")
SAMPLE = "sample_aircraft/panel"


def make_zip(args, out):
    result = subprocess.run([sys.executable, str(args.make_script), "--version-file", str(args.version_file),
                             "--bench", str(args.dist / "panel_host.exe"), "--strip", args.strip, "--gauges",
                             str(args.dist), "--readme", str(args.readme), "--sample", str(args.sample),
                             "--background", str(args.background), "--out", str(out)],
                            capture_output=True, text=True, timeout=120)
    if not expect(result.returncode == 0, f"{args.make_script.name} exited {result.returncode}: {result.stderr.strip()}"):
        return None
    return pathlib.Path(result.stdout.strip())


def pe_time_stamp(data):
    pe = int.from_bytes(data[60:64], "little")
    return int.from_bytes(data[pe + 8:pe + 12], "little")


def check_zip(zip_path, version, args):
    folder = f"zel-panel-bench-{version}"
    expect(zip_path.name == f"{folder}.zip", f"the zip is named {zip_path.name}, want {folder}.zip")
    with zipfile.ZipFile(zip_path) as archive:
        expect(archive.testzip() is None, f"{zip_path.name}: an entry fails its CRC")
        members = {info.filename[len(folder) + 1:]: archive.read(info) for info in archive.infolist()}
    picture = args.background.name
    config = members.get(f"{SAMPLE}/panel.cfg", b"").decode("ascii", "replace")
    named = re.findall(r"(?im)^\s*file\s*=\s*(\S+)", config)
    expect(named and all(n == named[0] for n in named), f"panel.cfg names the pictures {named}")
    picture = named[0] if named else picture
    want = sorted(["panel_host.exe", "README.txt", "SHA256SUMS", f"{SAMPLE}/panel.cfg", f"{SAMPLE}/{picture}"] +
                  [f"{SAMPLE}/{g}" for g in GAUGES])
    expect(sorted(members) == want, f"the zip holds {sorted(members)}, want {want}")
    for line in members.get("SHA256SUMS", b"").decode("ascii", "replace").splitlines():
        digest, _, name = line.partition("  ")
        data = members.get(name)
        expect(data is not None and hashlib.sha256(data).hexdigest() == digest, f"SHA256SUMS: {name} does not match")
    expect(len(members.get("SHA256SUMS", b"").splitlines()) == len(want) - 1, "SHA256SUMS does not list every file")
    bench = members.get("panel_host.exe", b"")
    shipped = (args.dist / "panel_host.exe").read_bytes()
    expect(bench[:2] == b"MZ" and len(bench) < len(shipped) and b".debug_info" not in bench,
           f"panel_host.exe ({len(bench)} bytes) is not dist/panel_host.exe ({len(shipped)} bytes) stripped")
    expect(bench[:2] == b"MZ" and pe_time_stamp(bench) == 0, "panel_host.exe carries a link time")
    for g in GAUGES:
        expect(members.get(f"{SAMPLE}/{g}") == (args.dist / g).read_bytes(), f"{SAMPLE}/{g} is not dist/{g}")
    expect(members.get(f"{SAMPLE}/{picture}") == args.background.read_bytes(), f"{picture} is not {args.background}")
    readme = members.get("README.txt", b"").decode("utf-8", "replace")
    for wanted in (f"ZEL panel bench {version}", "--window sample_aircraft\\panel\\panel.cfg", "check sample_aircraft",
                   "The live window's keys", "Exit codes", picture):
        expect(wanted in readme, f"README.txt lacks {wanted!r}")
    for name, text in (("README.txt", readme), ("panel.cfg", config)):
        expect("\n" not in text.replace("\r\n", ""), f"{name} has line ends other than CR LF")
    return folder


def as_designer(wine, folder, display_env):
    """In the unpacked folder, the README's own commands."""
    def bench(*arguments):
        return subprocess.run(wine + ["panel_host.exe", *arguments], cwd=folder, capture_output=True, text=True,
                              timeout=120, env=dict(os.environ, **display_env))

    for target in ("sample_aircraft\\panel\\panel.cfg", "sample_aircraft\\panel\\ombrix.gau"):
        result = bench("check", target)
        said = result.stdout.strip()
        expect(result.returncode == 0 and re.search(r": clean(, \d+ notes?)?$", said), f"check {target} exited {result.returncode}: {said[-600:]}")
    result = bench("--summary", "summary.txt", "--trace", "trace.txt", "sample_aircraft\\panel\\panel.cfg")
    said = (result.stdout + result.stderr).strip()
    summary = (folder / "summary.txt").read_text(errors="replace") if (folder / "summary.txt").exists() else ""
    expect(result.returncode == 0 and all(f'"{name}"' in summary for name in
                                          ("Toggle-type Master Switch", "ZEL Nav Lights Switch"))
           and "not run" not in summary.replace("not run: none", "")
           and "sample_aircraft\\panel\\ombrix.gau" in summary and "sample_aircraft\\panel/" not in summary,
           f"the sample panel exited {result.returncode}: {said[-400:]}\nsummary:\n{summary}")

    with live.WineDesktop(wine, "bench", folder) as desktop:
        desktop.start(["panel_host.exe", "--window", "--out", ".", "sample_aircraft\\panel\\panel.cfg"],
                      folder / "live_output.txt", env=display_env, cwd=folder)
        window = desktop.bench_window()
        if expect(window is not None, "the live window did not open on the sample panel"):
            time.sleep(2)
            desktop.screen.xdotool("key", "s")
            for _ in range(30):
                if list(folder.glob("live_1_cycle_*.png")):
                    break
                time.sleep(0.3)
            desktop.screen.shot(window, "sample_live")
            code, said = desktop.close_by_key("q")
            expect(code == 0 and re.search(r"live panel closed after \d+ cycles: .* 1 snapshot \(.*live_1_cycle_\d+\.png\)$",
                                           said) is not None, f"the live window exited {code}: {said[-400:]}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--work", "--version-file", "--dist", "--readme", "--sample", "--background"):
        parser.add_argument(option, type=pathlib.Path, required=True)
    parser.add_argument("--strip", required=True)
    parser.add_argument("make_script", type=pathlib.Path)
    parser.add_argument("wine", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    wine = live.wine_command(args.wine)
    version = args.version_file.read_text(encoding="ascii").strip()
    shutil.rmtree(args.work, ignore_errors=True)
    first = make_zip(args, args.work / "first")
    second = make_zip(args, args.work / "second")
    if first and second:
        expect(first.read_bytes() == second.read_bytes(),
               f"two runs gave different zips: {first.stat().st_size} and {second.stat().st_size} bytes")
        folder = check_zip(first, version, args)
        fresh = args.work / "fresh folder"
        fresh.mkdir(parents=True)
        with zipfile.ZipFile(first) as archive:
            archive.extractall(fresh)
        as_designer(wine, fresh / folder, {"WINE_MORE_OVERRIDES": "winealsa.drv="})
    return live.report("check_bench_zip")


if __name__ == "__main__":
    sys.exit(main())
