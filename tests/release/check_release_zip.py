#!/usr/bin/python3
"""Makes the release zip as ./run dist does, twice, unpacks it and checks it.

    check_release_zip.py --work DIR --version-file VERSION --readme README.txt.in --dist DIST
                         [--names-version FILE]... MAKE_SCRIPT

The zip is named after the version in VERSION and holds exactly zel-switches-VERSION/ with
lumatog.gau, ombrix.gau, README.txt and SHA256SUMS; each sum matches its file; the two modules are
byte for byte the dist/ files that the PE and Wine tests check; README.txt names the version and
gives the panel configuration line of each gauge; and a second run gives the same zip bytes. Each
--names-version file (the project's README.md, CHANGELOG.md) names the version and the zip too.

Every mismatch is printed with what was found; the exit status is 1 when anything failed.
"""

import argparse
import hashlib
import pathlib
import subprocess
import sys
import zipfile

failures = []
CONFIG_LINES = ("gauge00=ombrix!Toggle-type Master Switch, 10, 10, 60, 78",
                "gauge01=lumatog!ZEL Nav Lights Switch, 80, 10, 60, 78")


def expect(holds, message):
    if not holds:
        failures.append(message)
    return holds


def make_zip(script, args, out):
    result = subprocess.run([sys.executable, str(script), "--version-file", str(args.version_file),
                             "--gauges", str(args.dist), "--readme", str(args.readme), "--out", str(out)],
                            capture_output=True, text=True, timeout=120)
    if not expect(result.returncode == 0, f"{script.name} exited {result.returncode}: {result.stderr.strip()}"):
        return None
    return pathlib.Path(result.stdout.strip())


def check_sums(folder, members):
    sums = members.get(f"{folder}/SHA256SUMS", b"").decode("ascii", "replace").splitlines()
    listed = {}
    for line in sums:
        digest, _, name = line.partition("  ")
        listed[name] = digest
    expect(sorted(listed) == ["README.txt", "lumatog.gau", "ombrix.gau"],
           f"SHA256SUMS lists {sorted(listed)}, want README.txt, lumatog.gau, ombrix.gau")
    for name, digest in listed.items():
        data = members.get(f"{folder}/{name}")
        if expect(data is not None, f"SHA256SUMS lists {name}, which the zip does not hold"):
            got = hashlib.sha256(data).hexdigest()
            expect(got == digest, f"{name}: SHA256SUMS says {digest}, the file's sum is {got}")


def check_zip(zip_path, version, dist):
    folder = f"zel-switches-{version}"
    expect(zip_path.name == f"{folder}.zip", f"the zip is named {zip_path.name}, want {folder}.zip")
    with zipfile.ZipFile(zip_path) as archive:
        bad = archive.testzip()
        expect(bad is None, f"{zip_path.name}: entry {bad} fails its CRC")
        members = {info.filename: archive.read(info) for info in archive.infolist()}
    want = sorted(f"{folder}/{name}" for name in ("README.txt", "SHA256SUMS", "lumatog.gau", "ombrix.gau"))
    expect(sorted(members) == want, f"the zip holds {sorted(members)}, want {want}")
    for gauge in ("lumatog.gau", "ombrix.gau"):
        packed = members.get(f"{folder}/{gauge}")
        shipped = (dist / gauge).read_bytes()
        if expect(packed is not None, f"no {gauge} in the zip"):
            expect(packed == shipped, f"{gauge} in the zip ({len(packed)} bytes, sha256 "
                   f"{hashlib.sha256(packed).hexdigest()[:16]}) is not dist/{gauge} ({len(shipped)} bytes, "
                   f"sha256 {hashlib.sha256(shipped).hexdigest()[:16]})")
    check_sums(folder, members)
    readme = members.get(f"{folder}/README.txt", b"").decode("utf-8", "replace")
    expect(f"ZEL switches {version}" in readme, f"README.txt does not name version {version}: {readme[:80]!r}")
    for line in CONFIG_LINES:
        expect(line in readme, f"README.txt lacks the panel configuration line {line!r}")
    expect("\n" not in readme.replace("\r\n", ""), "README.txt has line ends other than CR LF")
    print(f"{zip_path.name}: {', '.join(f'{name} {len(data)} bytes' for name, data in sorted(members.items()))}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("--version-file", type=pathlib.Path, required=True)
    parser.add_argument("--readme", type=pathlib.Path, required=True)
    parser.add_argument("--dist", type=pathlib.Path, required=True)
    parser.add_argument("--names-version", type=pathlib.Path, action="append", default=[])
    parser.add_argument("make_script", type=pathlib.Path)
    args = parser.parse_args()
    version = args.version_file.read_text(encoding="ascii").strip()
    first = make_zip(args.make_script, args, args.work / "first")
    second = make_zip(args.make_script, args, args.work / "second")
    if first and second:
        check_zip(first, version, args.dist)
        expect(first.read_bytes() == second.read_bytes(),
               f"two runs gave different zips: {first.stat().st_size} and {second.stat().st_size} bytes")
    for document in args.names_version:
        text = document.read_text(encoding="utf-8")
        for wanted in (version, f"zel-switches-{version}.zip"):
            expect(wanted in text, f"{document.name} does not name {wanted!r}")
    for message in failures:
        print(f"check_release_zip: {message}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
