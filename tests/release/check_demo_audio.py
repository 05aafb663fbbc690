#!/usr/bin/python3
"""Runs the demo under Wine and reads its click_audio.wav as an ordinary player would.

    check_demo_audio.py --work DIR --prefix WINEPREFIX RUN_DEMO

The demo clicks four times (master on, nav switch on, power dropped, power restored). Python's
`wave` module reads integer PCM only and takes the header at its word, so it stands in for any
player: the file must open, hold 16-bit samples, and sound as four short clicks over silence, each
with its largest swing below the centre, all four alike.

Every mismatch is printed with what was found; the exit status is 1 when anything failed.
"""

import argparse
import array
import pathlib
import subprocess
import sys
import wave

CLICKS = 4                # clicks in demo/panel.scenario
LOUDEST_SILENCE = 0.01    # of full scale: frames below it count as silence
LOUDEST_CLICK = 0.1       # of full scale: a click is louder than this
GAP_MS = 20               # quieter stretches shorter than this belong to one burst
LONGEST_CLICK_MS = 40

failures = []


def expect(holds, message):
    if not holds:
        failures.append(message)
    return holds


def bursts(mono, rate):
    """(first, last) frame of each run of sound, runs closer than GAP_MS merged."""
    gap = GAP_MS * rate // 1000
    found = []
    for i, x in enumerate(mono):
        if abs(x) <= LOUDEST_SILENCE:
            continue
        if found and i - found[-1][1] <= gap:
            found[-1][1] = i
        else:
            found.append([i, i])
    return found


def check_audio(path):
    try:
        reader = wave.open(str(path), "rb")
    except (wave.Error, EOFError) as error:
        expect(False, f"{path.name} does not open as a PCM wave: {error}")
        return
    with reader:
        channels, width, rate, frames = (reader.getnchannels(), reader.getsampwidth(), reader.getframerate(),
                                         reader.getnframes())
        print(f"{path.name}: {rate} Hz, {channels} channels, {8 * width}-bit, {frames} frames")
        if not expect(width == 2, f"{path.name} holds {8 * width}-bit samples, not 16-bit"):
            return
        samples = array.array("h", reader.readframes(frames))
    if sys.byteorder != "little":
        samples.byteswap()
    mono = [sum(samples[i:i + channels]) / (channels * 32768.0) for i in range(0, len(samples), channels)]
    ms = 1000.0 / rate
    found = bursts(mono, rate)
    for first, last in found:
        part = mono[first:last + 1]
        print(f"  sound from {first * ms:.1f} ms to {last * ms:.1f} ms: lowest {min(part):.3f}, "
              f"highest {max(part):.3f}")
    if not expect(len(found) == CLICKS, f"{len(found)} bursts of sound, not the demo's {CLICKS} clicks"):
        return
    lowest = []
    for first, last in found:
        part = mono[first:last + 1]
        at = f"the burst at {first * ms:.1f} ms"
        expect((last - first) * ms <= LONGEST_CLICK_MS, f"{at} lasts {(last - first) * ms:.1f} ms, not a click")
        expect(-min(part) > LOUDEST_CLICK, f"{at} is too quiet for a click: lowest {min(part):.3f}")
        expect(-min(part) > 2 * max(part),
               f"{at}: its largest swing is not below the centre: lowest {min(part):.3f}, highest {max(part):.3f}")
        lowest.append(-min(part))
    expect(min(lowest) > 0.8 * max(lowest), f"the four clicks are not alike: their lowest swings {lowest}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("--prefix", type=pathlib.Path, required=True)
    parser.add_argument("run_demo", type=pathlib.Path)
    args = parser.parse_args()
    result = subprocess.run([str(args.run_demo), "--out", str(args.work), "--prefix", str(args.prefix)],
                            capture_output=True, text=True, timeout=300)
    if expect(result.returncode == 0, f"run_demo exited {result.returncode}: {result.stderr.strip()[-800:]}"):
        audio = args.work / "click_audio.wav"
        if expect(audio.is_file(), f"the demo wrote no {audio}; it said: {result.stdout.strip()[-400:]}"):
            expect(f"click audio: {audio} (" in result.stdout,
                   f"the demo does not name its click audio: {result.stdout.strip()[-400:]}")
            check_audio(audio)
    for message in failures:
        print(f"check_demo_audio: {message}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
