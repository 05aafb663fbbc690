#!/usr/bin/python3
"""The demo's line about its click audio, for each way a capture can end, in a folder with a space.

    check_click_audio_note.py --work DIR CLICK_AUDIO_NOTE

Each case lays out a capture (or none) and a bench account with or without ALSA's own error
lines, as the demo leaves them, and the line must give the cause: the capture's size when it holds
frames, what ALSA said (each message once), a device opened with nothing played, or no device.
"""

import argparse
import pathlib
import shutil
import subprocess
import sys

HEADER = b"RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x80\xbb\x00\x00\x00\xee\x02\x00\x04\x00\x10\x00data\x00\x00\x00\x00"
SPLIT_PATH = ("ALSA lib conf.c:4555:(snd_config_update_r) Cannot access file /tmp/with\n"
              "ALSA lib conf.c:4555:(snd_config_update_r) Cannot access file space/out/demo/alsa.conf\n"
              "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n")
STEPS = "1: panel 160 100\n2: load ombrix\n"

# name, the capture's bytes (None: no capture), ALSA's lines in the account, the line wanted
CASES = [
    ("played", HEADER + b"\x00\x01" * 960, "", "click audio: {capture} (1964 bytes, 16-bit PCM"),
    ("played despite a warning", HEADER + b"\x00\x01" * 960, "ALSA lib pcm.c:1:(x) a warning\n",
     "click audio: {capture} (1964 bytes, 16-bit PCM"),
    ("configuration path split", None, SPLIT_PATH + SPLIT_PATH,
     "click audio: none: ALSA gave Wine no device: Cannot access file /tmp/with; "
     "Cannot access file space/out/demo/alsa.conf; Unknown PCM default\n"),
    ("device refused with a header left", HEADER, "ALSA lib pcm_file.c:1:(x) write failed\n",
     "click audio: none: ALSA gave Wine no device: write failed\n"),
    ("opened, nothing played", HEADER, "", "click audio: none: Wine opened ALSA's device, but no sound reached it\n"),
    ("no device", None, "", "click audio: none: Wine opened no ALSA device, and ALSA said nothing"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("note", type=pathlib.Path)
    args = parser.parse_args()
    failures = []
    for name, audio, alsa_lines, wanted in CASES:
        folder = args.work / "a demo folder" / name.replace(" ", "_")
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        capture, steps = folder / "click_audio.wav", folder / "steps.txt"
        if audio is not None:
            capture.write_bytes(audio)
        steps.write_text(STEPS + alsa_lines)
        result = subprocess.run([str(args.note), str(capture), str(steps)], capture_output=True, text=True, timeout=30)
        wanted = wanted.format(capture=capture)
        if result.returncode != 0 or not result.stdout.startswith(wanted) or result.stdout.count("\n") != 1:
            failures.append(f"{name}: exit {result.returncode}, said {result.stdout!r} {result.stderr!r}, wanted {wanted!r}")
    for message in failures:
        print(f"check_click_audio_note: {message}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
