#!/usr/bin/python3
"""Checks that a bench prints the project's version:  check_version.py VERSION -- COMMAND...

The command (panel_host --version, natively or under Wine) must exit 0 and print exactly
"panel_host VERSION", the version being the one line of the VERSION file.
"""

import pathlib
import subprocess
import sys


def main():
    version_file, command = pathlib.Path(sys.argv[1]), sys.argv[3:] if sys.argv[2:3] == ["--"] else sys.argv[2:]
    version = version_file.read_text(encoding="ascii").strip()
    result = subprocess.run(command + ["--version"], capture_output=True, text=True, timeout=120)
    want = f"panel_host {version}"
    got = result.stdout.strip()
    if result.returncode != 0 or got != want:
        print(f"check_version: {' '.join(command)} --version exited {result.returncode} and printed {got!r} "
              f"(stderr {result.stderr.strip()[-200:]!r}); want {want!r}", file=sys.stderr)
        return 1
    print(got)
    return 0


if __name__ == "__main__":
    sys.exit(main())
