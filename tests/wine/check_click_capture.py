#!/usr/bin/python3
"""Runs click_driver.exe under Wine on a real gauge and checks what Wine's DirectSound played.

    check_click_capture.py --mode played|unclicked|silent --work DIR MODULE.gau -- WINE_COMMAND... click_driver.exe

played     ALSA's default device is a file sink (type file over type null, through ALSA_CONFIG_PATH);
           one click. The capture must hold one burst that is the module's own "CLICK" wave: its
           largest swing below the centre near its start, decaying to silence, and the same shape
           as the wave (normalised correlation with the wave resampled to the capture's rate).
unclicked  the same file sink, no click: the device was open (the capture has frames) and nothing
           sounded.
silent     ALSA has no default device, so DirectSound cannot be opened: two clicks still flip the
           switch on and off again.

ALSA reads ALSA_CONFIG_PATH as a list of files split at every space and colon, so its configuration
and the capture live in a private folder under the system's temporary folder, whose path holds
neither, wherever the work folder is (a clone in "/tmp/with space/" included); the capture is moved
into the work folder after the run (AlsaDevice).

The capture's facts, as seen with Wine 8: 48 kHz stereo, 32-bit samples (written as IEEE floats
although the header says PCM), starting about 10 ms in, with silence appended while the device is
open. Nothing here depends on how long a sound takes to play: under the null output Wine mixes
faster than real time.

Every mismatch is printed with what was found; the exit status is 1 when anything failed.
"""

import argparse
import array
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import pefile

WAIT_MS = 500          # after each click, so that Wine's mixer has played it before the kill
THRESHOLD = 0.05       # of the burst's peak: below it a frame counts as silence
LOUDEST_SILENCE = 0.002  # of full scale: what "nothing sounded" allows
FILE_SINK = 'pcm.!default {{ type file; slave.pcm {{ type null }}; file "{path}"; format "wav" }}\n'
NO_DEVICE = "# no default device: DirectSound cannot be opened\n"

failures = []


def expect(holds, message):
    if not holds:
        failures.append(message)
    return holds


# Where ALSA's configuration and the capture may lie: ALSA_CONFIG_PATH splits at a space or a colon,
# the file plugin reads a % in its file name as the start of a field, and a quote or a backslash
# would need escaping in the configuration's string.
NOT_IN_ALSA_PATHS = set(' :%"\\')


def alsa_folder():
    """A fresh folder whose path ALSA can take as it stands (NOT_IN_ALSA_PATHS)."""
    for base in (tempfile.gettempdir(), "/tmp"):
        if not set(base) & NOT_IN_ALSA_PATHS:
            return pathlib.Path(tempfile.mkdtemp(prefix="zel_alsa_", dir=base))
    raise RuntimeError(f"no temporary folder for ALSA's configuration without any of {''.join(sorted(NOT_IN_ALSA_PATHS))!r}: "
                       f"{tempfile.gettempdir()}")


class AlsaDevice:
    """ALSA's configuration for the runs of one check, in a private folder (see the top): a file sink
    into `capture` (moved there by close()), or no default device at all when `capture` is None.
    `env` holds the variables to run Wine with."""

    def __init__(self, capture=None):
        self.capture = capture
        self.folder = alsa_folder()
        self.sink = self.folder / "capture.wav"
        config = self.folder / "asound.conf"
        config.write_text(NO_DEVICE if capture is None else FILE_SINK.format(path=self.sink))
        self.env = {"ALSA_CONFIG_PATH": str(config)}

    def close(self):
        if self.capture is not None and self.sink.exists():
            shutil.move(str(self.sink), str(self.capture))
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def riff_chunks(data):
    """The chunks of a RIFF/WAVE image as (id, body), the last one cut at the end of the data."""
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF/WAVE image")
    chunks, at = [], 12
    while at + 8 <= len(data):
        length = int.from_bytes(data[at + 4:at + 8], "little")
        chunks.append((data[at:at + 4], data[at + 8:at + 8 + length]))
        at += 8 + length + (length & 1)
    return chunks


def module_click(module_path):
    """The module's RCDATA "CLICK" resource as (rate, samples centred on 0, full scale 1)."""
    pe = pefile.PE(str(module_path))
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != 10:
            continue
        for entry in kind.directory.entries:
            if entry.name is not None and str(entry.name) == "CLICK":
                record = entry.directory.entries[0].data.struct
                image = pe.get_data(record.OffsetToData, record.Size)
                chunks = dict(riff_chunks(image))
                rate = int.from_bytes(chunks[b"fmt "][4:8], "little")
                return rate, [(b - 128) / 128.0 for b in chunks[b"data"]]
    raise ValueError(f"{module_path}: no RCDATA resource CLICK")


def read_capture(path):
    """The capture as (rate, mono frames, how the samples were read)."""
    data = path.read_bytes()
    chunks = riff_chunks(data)
    fmt = next(body for cid, body in chunks if cid == b"fmt ")
    frames = next(body for cid, body in chunks if cid == b"data")
    tag, channels, rate = (int.from_bytes(fmt[0:2], "little"), int.from_bytes(fmt[2:4], "little"),
                           int.from_bytes(fmt[4:8], "little"))
    bits = int.from_bytes(fmt[14:16], "little")
    if bits != 32:
        raise ValueError(f"capture of {bits}-bit samples (tag {tag}); expected 32")
    usable = len(frames) // (4 * channels) * 4 * channels
    floats = array.array("f", frames[:usable])
    # Wine's float mix reaches the file under a PCM header; read as floats when they look like audio.
    if tag == 3 or (all(math.isfinite(x) and abs(x) <= 2.0 for x in floats)
                    and max((abs(x) for x in floats), default=0.0) > 1e-3):
        samples, reading = list(floats), "float"
    else:
        ints = array.array("i", frames[:usable])
        samples, reading = [x / 2147483648.0 for x in ints], "integer"
    mono = [sum(samples[i:i + channels]) / channels for i in range(0, len(samples), channels)]
    return rate, mono, f"{rate} Hz, {channels} channels, 32-bit {reading} samples, {len(mono)} frames"


def resampled(samples, rate, to_rate):
    out = []
    for k in range(int(len(samples) * to_rate / rate)):
        t = k * rate / to_rate
        i = int(t)
        f = t - i
        nxt = samples[i + 1] if i + 1 < len(samples) else 0.0
        out.append(samples[i] * (1 - f) + nxt * f)
    return out


def onset(samples, level):
    return next(i for i, x in enumerate(samples) if abs(x) > level)


def check_click_shape(rate, mono, click_rate, click):
    peak = max(abs(x) for x in mono)
    if not expect(peak > 0.05, f"no burst in the capture: its loudest frame is {peak:.4f} of full scale"):
        return
    level = THRESHOLD * peak
    loud = [i for i, x in enumerate(mono) if abs(x) > level]
    first, last = loud[0], loud[-1]
    ms = 1000.0 / rate
    lowest = min(mono)
    lowest_at = mono.index(lowest)
    highest = max(mono)
    expect((last - first) * ms <= 40,
           f"not one short burst: sound from {first * ms:.1f} ms to {last * ms:.1f} ms of the capture")
    expect(lowest < 0 and -lowest > 2 * highest,
           f"the largest swing is not below the centre: lowest {lowest:.3f}, highest {highest:.3f}")
    expect(0 <= (lowest_at - first) * ms <= 10,
           f"the largest swing is {(lowest_at - first) * ms:.1f} ms after the burst's start, not near it")
    tail = max((abs(x) for x in mono[last + 1:]), default=0.0)
    expect(tail <= level, f"no decay to silence: {tail:.4f} after the burst")

    # The same shape as the module's click: its best normalised correlation near the aligned onsets.
    reference = resampled(click, click_rate, rate)
    ref_peak = max(abs(x) for x in reference)
    shift = first - onset(reference, THRESHOLD * ref_peak)
    ref_energy = sum(x * x for x in reference)
    best, best_lag = -1.0, 0
    for lag in range(shift - int(5 / ms), shift + int(5 / ms) + 1):
        window = [mono[lag + k] if 0 <= lag + k < len(mono) else 0.0 for k in range(len(reference))]
        energy = sum(x * x for x in window)
        if energy == 0:
            continue
        score = sum(w * r for w, r in zip(window, reference)) / math.sqrt(energy * ref_energy)
        if score > best:
            best, best_lag = score, lag
    expect(best >= 0.9, f"the burst is not the module's click: best correlation {best:.3f} at {best_lag * ms:.1f} ms")
    print(f"click: burst {first * ms:.1f}-{last * ms:.1f} ms, lowest {lowest:.3f} at {lowest_at * ms:.1f} ms, "
          f"highest {highest:.3f}, correlation with the wave {best:.3f}")


def run_driver(command, module, clicks, alsa):
    env = dict(os.environ, **alsa.env)
    result = subprocess.run(command + [str(module), str(clicks), str(WAIT_MS)], env=env, capture_output=True,
                            text=True, timeout=120)
    lines = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
    expect(result.returncode == 0, f"click_driver exited {result.returncode}: {result.stderr.strip()[-400:]}")
    expect(lines.get("done") == "1", f"click_driver did not finish: {result.stdout!r}")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["played", "unclicked", "silent"], required=True)
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("module", type=pathlib.Path)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    args.work.mkdir(parents=True, exist_ok=True)
    capture = args.work / "capture.wav"
    capture.unlink(missing_ok=True)

    if args.mode == "silent":
        with AlsaDevice() as alsa:
            lines = run_driver(command, args.module, 2, alsa)
        expect(lines.get("directsound", "").startswith("failed"),
               f"DirectSound opened without a device: directsound={lines.get('directsound')}")
        expect(lines.get("click.1") == "0 on=1", f"first silent click: click.1={lines.get('click.1')}")
        expect(lines.get("click.2") == "0 on=0", f"second silent click: click.2={lines.get('click.2')}")
        expect(lines.get("switch") == "off", f"after two clicks: switch={lines.get('switch')}")
    else:
        clicks = 1 if args.mode == "played" else 0
        with AlsaDevice(capture) as alsa:
            lines = run_driver(command, args.module, clicks, alsa)
        if expect(lines.get("directsound") == "ok", f"no device through the file sink: {lines.get('directsound')}"):
            if expect(capture.exists(), f"no capture at {capture}"):
                rate, mono, facts = read_capture(capture)
                print(f"capture: {facts}")
                if args.mode == "played":
                    expect(lines.get("click.1") == "0 on=1", f"the click: click.1={lines.get('click.1')}")
                    click_rate, click = module_click(args.module)
                    check_click_shape(rate, mono, click_rate, click)
                else:
                    expect(len(mono) > 0, "the capture holds no frames: the device was never open")
                    loudest = max((abs(x) for x in mono), default=0.0)
                    expect(loudest <= LOUDEST_SILENCE, f"sound without a click: loudest frame {loudest:.4f}")

    for message in failures:
        print(f"check_click_capture: {args.module.name} ({args.mode}): {message}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
