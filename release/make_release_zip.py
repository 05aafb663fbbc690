#!/usr/bin/python3
"""Writes the release zip that a panel designer installs from.

    make_release_zip.py --version-file VERSION --gauges DIR --readme README.txt.in --out DIR

OUT/zel-switches-VERSION.zip holds one folder, zel-switches-VERSION/, with the two gauge modules
(copied byte for byte from DIR), README.txt (the template with its version filled in, Windows line
ends) and SHA256SUMS (the sums of those three, as sha256sum writes and checks them). Every entry
carries the same fixed time and mode, so the same files always give the same zip.
"""

import argparse
import hashlib
import pathlib
import sys
import zipfile

GAUGES = ("lumatog.gau", "ombrix.gau")
FIXED_TIME = (1980, 1, 1, 0, 0, 0)  # the earliest time a zip entry can hold


def read_version(path):
    lines = path.read_text(encoding="ascii").split()
    if len(lines) != 1 or not all(part.isdigit() for part in lines[0].split(".")) or lines[0].count(".") != 2:
        raise ValueError(f"{path}: want one version like 1.0.0, found {path.read_text()!r}")
    return lines[0]


def release_files(version, gauges_dir, readme_template):
    """The release's files as (name, bytes); write_release_zip adds SHA256SUMS."""
    files = []
    for name in GAUGES:
        path = gauges_dir / name
        if not path.is_file():
            raise FileNotFoundError(f"{path} is missing; ./run build writes it")
        files.append((name, path.read_bytes()))
    readme = readme_template.read_text(encoding="utf-8").replace("@VERSION@", version)
    files.append(("README.txt", readme.replace("\n", "\r\n").encode("utf-8")))
    return files


def write_zip(path, folder, files):
    partial = path.with_name(path.name + ".part")
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in files:
            entry = zipfile.ZipInfo(f"{folder}/{name}", date_time=FIXED_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3           # Unix, so that the mode below is read
            entry.external_attr = 0o100644 << 16
            archive.writestr(entry, data, compresslevel=9)
    partial.replace(path)


def write_release_zip(out, folder, files):
    """OUT/FOLDER.zip holding `files` (name, bytes) in FOLDER/ and, last, SHA256SUMS (the sums of
    them all, as sha256sum writes and checks them); returns the zip's path."""
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files)
    out.mkdir(parents=True, exist_ok=True)
    path = out / f"{folder}.zip"
    write_zip(path, folder, files + [("SHA256SUMS", sums.encode("ascii"))])
    return path


def write_or_explain(script, version_file, out, name, files_of):
    """Writes OUT/NAME-VERSION.zip of files_of(VERSION) (write_release_zip) and prints its path: 0;
    or says on stderr, after the script's name, why it could not: 1."""
    try:
        version = read_version(version_file)
        zip_path = write_release_zip(out, f"{name}-{version}", files_of(version))
    except (OSError, ValueError) as error:
        print(f"{script}: {error}", file=sys.stderr)
        return 1
    print(zip_path)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version-file", type=pathlib.Path, required=True)
    parser.add_argument("--gauges", type=pathlib.Path, required=True)
    parser.add_argument("--readme", type=pathlib.Path, required=True)
    parser.add_argument("--out", type=pathlib.Path, required=True)
    args = parser.parse_args()
    return write_or_explain("make_release_zip", args.version_file, args.out, "zel-switches",
                            lambda version: release_files(version, args.gauges, args.readme))


if __name__ == "__main__":
    sys.exit(main())
