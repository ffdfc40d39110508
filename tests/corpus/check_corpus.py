#!/usr/bin/env python3
"""tarvex-convert against FFmpeg's own decode, on media that other encoders made.

For each file of the list (fetch_corpus.sh makes it), `ffmpeg -c:a pcm_s16le` of the track that
tarvex-convert takes by default is the reference; tarvex-convert then writes, at 16 bits and the
source's rate and channels, the whole file, a range inside and a range running past the end. Each
result must be the reference's slice sample for sample: [S, E) holds the frames floor(S * rate) up
to floor(E * rate) - 1, and a range past the end stops where the reference does. A result that is
not tells where it is off: by how many frames it is shifted, or, in place, how far its samples are
from the reference's and from when on.

    check_corpus.py [--fetch] [--cache DIR | --files LIST] [--jobs N] [--only REGEX] [--list] [-v]
                    [--slices N]
                    [--report FILE] TARVEX_CONVERT

Exit status 0 when every case matches, 1 when one does not, 77 when there is no corpus at all
(--fetch found Debian's archive out of reach).
"""

import argparse
import concurrent.futures
import json
import math
import operator
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
from array import array
from fractions import Fraction
from pathlib import Path

SKIPPED = 77
HERE = Path(__file__).resolve().parent
# How far a shifted result is looked for, in frames on either side.
SHIFT_WINDOW = 5000
# Frames in one piece of the result that is looked for in the reference.
NEEDLE_FRAMES = 1024
# A file whose reference ends this much before the length its container states is cut short.
CUT_SHORT_SECONDS = Fraction(1, 100)
COMMAND_TIMEOUT = 300
FORMAT = ["--bits", "16", "--rate", "source", "--channels", "source"]
# With --slices N: every conversion decoded in up to N slices at once, however short.
SLICING = []


def default_cache():
    return Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache") / "tarvex-corpus"


def run(args, **kwargs):
    return subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=COMMAND_TIMEOUT, **kwargs)


def mark_text(t):
    """Seconds as the command line takes them, cut down to 7 decimals (tarvex-convert keeps 100 ns),
    so that the frame at the mark follows from the text alone."""
    whole, rest = divmod(t.numerator * 10**7 // t.denominator, 10**7)
    return f"{whole}.{rest:07d}"


def frames_text(n):
    return f"{n} frame" + ("" if abs(n) == 1 else "s")


def frame_at(text, rate):
    return int(Fraction(text) * rate // 1)


def probe(path):
    """The streams and the format as ffprobe sees them; also whether the duration was only
    guessed from the bit rate (then a shorter decode is no sign of a cut)."""
    out = run(["ffprobe", "-v", "warning", "-show_streams", "-show_format", "-of", "json",
               str(path)], text=True, errors="replace")
    if out.returncode != 0:
        return None
    info = json.loads(out.stdout)
    info["estimated"] = "Estimating duration from bitrate" in out.stderr
    return info


def default_track(tarvex, path):
    out = run([tarvex, "--list-tracks", str(path)], text=True, errors="replace")
    for line in out.stdout.splitlines():
        if line.rstrip().endswith("(default)"):
            return int(line.split(":", 1)[0]), out
    return None, out


def read_wav(path):
    """(channels, rate, bits, data) of a RIFF WAV file."""
    raw = Path(path).read_bytes()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        tag, size = raw[pos:pos + 4], struct.unpack_from("<I", raw, pos + 4)[0]
        body = raw[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise ValueError("no fmt or no data chunk")
    _, channels, rate, _, _, bits = fmt
    return channels, rate, bits, data


def wav_or_none(path):
    try:
        return read_wav(path)
    except (OSError, ValueError, struct.error):
        return None


def first_last_difference(a, b, bpf):
    """The first and the last frame at which the two byte strings differ over their common
    length, or None when they do not."""
    n = min(len(a), len(b)) // bpf * bpf
    if a[:n] == b[:n]:
        return None
    step = 4096 * bpf

    def differs(i, size):
        return a[i:min(i + size, n)] != b[i:min(i + size, n)]

    block = next(i for i in range(0, n, step) if differs(i, step))
    first = next(i for i in range(block, min(block + step, n), bpf) if differs(i, bpf))
    block = next(i for i in reversed(range(0, n, step)) if differs(i, step))
    last = next(i for i in reversed(range(block, min(block + step, n), bpf)) if differs(i, bpf))
    return first // bpf, last // bpf


def sample_differences(a, b):
    """Largest absolute difference of the 16-bit samples and how many samples differ."""
    n = min(len(a), len(b)) // 2 * 2
    x, y = array("h", a[:n]), array("h", b[:n])
    if sys.byteorder != "little":
        x.byteswap()
        y.byteswap()
    diffs = list(map(operator.sub, x, y))
    return max(map(abs, diffs), default=0), len(diffs) - diffs.count(0)


def exact_shifts(ref, start, got, bpf):
    """Offsets d (in frames, within SHIFT_WINDOW) such that pieces of the result are found in the
    reference d frames away from where they belong. Pieces that are one frame over and over
    (silence) say nothing and are not looked for."""
    frames = len(got) // bpf
    found = {}
    for at in sorted({0, frames // 4, frames // 2, 3 * frames // 4}):
        length = min(NEEDLE_FRAMES, frames - at)
        if length <= 0:
            continue
        needle = got[at * bpf:(at + length) * bpf]
        if needle == needle[:bpf] * length:
            continue
        lo = max(0, start + at - SHIFT_WINDOW) * bpf
        hi = (start + at + SHIFT_WINDOW + length) * bpf
        pos = ref.find(needle, lo, hi)
        while pos >= 0:
            if pos % bpf == 0:
                d = pos // bpf - (start + at)
                found[d] = found.get(d, 0) + 1
            pos = ref.find(needle, pos + 1, hi)
    return sorted(found, key=lambda d: (-found[d], abs(d)))


def nearest_shift(ref, start, got, bpf, channels):
    """For a result found nowhere exactly: the offset at which its loudest piece is closest to
    the reference (mean absolute difference on the first channel), with that difference."""
    frames = len(got) // bpf
    length = min(256, frames)
    if length < 16:
        return None
    samples = array("h", got)
    ref_samples = array("h", ref)
    if sys.byteorder != "little":
        samples.byteswap()
        ref_samples.byteswap()
    best_at, best_energy = 0, -1
    for at in range(0, frames - length + 1, max(1, (frames - length) // 8 or 1)):
        piece = samples[at * channels:(at + length) * channels:channels]
        energy = sum(map(abs, piece))
        if energy > best_energy:
            best_at, best_energy = at, energy
    if best_energy <= 0:
        return None
    piece = samples[best_at * channels:(best_at + length) * channels:channels]
    best = None
    ref_frames = len(ref) // bpf
    for d in range(-SHIFT_WINDOW, SHIFT_WINDOW + 1):
        r = start + best_at + d
        if r < 0 or r + length > ref_frames:
            continue
        other = ref_samples[r * channels:(r + length) * channels:channels]
        cost = sum(map(abs, map(operator.sub, piece, other)))
        if best is None or cost < best[1]:
            best = (d, cost)
    return None if best is None else (best[0], best[1] / length)


def compare(ref, start, end, got, bpf, channels, rate):
    """Where the result stands against ref's frames [start, end)."""
    expected = ref[start * bpf:end * bpf]
    verdict = {"expected_frames": len(expected) // bpf, "got_frames": len(got) // bpf}
    if got == expected:
        return True, verdict
    in_place = first_last_difference(expected, got, bpf)
    if in_place is None:
        short = verdict["expected_frames"] - verdict["got_frames"]
        verdict["where"] = f"in place; ends {frames_text(abs(short))} {'early' if short > 0 else 'late'}"
        return False, verdict
    shifts = exact_shifts(ref, start, got, bpf)
    if shifts and shifts[0] != 0:
        d = shifts[0]
        verdict["shift"] = d
        verdict["where"] = (f"shifted: starts {frames_text(abs(d))} {'early' if d < 0 else 'late'}"
                            f" (at reference frame {start + d}), ends at reference frame"
                            f" {start + d + len(got) // bpf} (expected {end})")
        # Result frame i stands for reference frame start + d + i; frames before the reference's
        # first have nothing to be compared with.
        skip = max(0, -(start + d))
        theirs, ours = ref[(start + d + skip) * bpf:], got[skip * bpf:]
        if skip:
            silent = got[:skip * bpf] == bytes(skip * bpf)
            verdict["where"] += (f"; its first {frames_text(skip)}, {'all' if silent else 'not'} silence,"
                                 " come before the reference's first")
        spans = first_last_difference(theirs, ours, bpf)
        if spans is not None:
            span = slice(spans[0] * bpf, (spans[1] + 1) * bpf)
            verdict["max_abs_diff"], _ = sample_differences(theirs[span], ours[span])
            verdict["where"] += (f"; at that shift differs from {(start + d + skip + spans[0]) / rate:.6f} s"
                                 f" to {(start + d + skip + spans[1]) / rate:.6f} s"
                                 f" (max |diff| {verdict['max_abs_diff']})")
        return False, verdict
    first, last = in_place
    verdict["max_abs_diff"], verdict["diff_samples"] = sample_differences(expected, got)
    verdict["first_diff_frame"] = start + first
    verdict["first_diff_time"] = round((start + first) / rate, 6)
    verdict["last_diff_time"] = round((start + last) / rate, 6)
    verdict["where"] = (f"in place, not bit-exact: max |diff| {verdict['max_abs_diff']},"
                        f" {verdict['diff_samples']} samples differ, from {verdict['first_diff_time']} s"
                        f" to {verdict['last_diff_time']} s")
    near = nearest_shift(ref, start, got, bpf, channels)
    if near is not None and near[0] != 0:
        verdict["nearest_shift"] = near[0]
        verdict["where"] += f"; closest {frames_text(near[0])} away (mean |diff| {near[1]:.1f})"
    return False, verdict


def kind_of(info, stream):
    container = info["format"]["format_name"].split(",")[0]
    return f"{stream.get('codec_name', 'unknown')}/{container}"


def first_sound_time(path, stream):
    """The time of the first sample the stream's decoder delivers (after what it skips)."""
    out = run(["ffprobe", "-v", "quiet", "-select_streams", str(stream["index"]), "-read_intervals", "%+#50",
               "-show_entries", "frame=best_effort_timestamp", "-of", "csv=p=0", str(path)], text=True)
    stamps = [line.strip().rstrip(",") for line in out.stdout.splitlines()]
    stamp = next((t for t in stamps if t.lstrip("-").isdigit()), None)
    return None if stamp is None or stream.get("time_base") in (None, "0/0") else \
        int(stamp) * Fraction(stream["time_base"])


def stream_start(stream):
    """A stream's first time, exactly (start_time is rounded to microseconds)."""
    if stream.get("start_pts") in (None, "N/A") or stream.get("time_base") in (None, "0/0"):
        return None
    return int(stream["start_pts"]) * Fraction(stream["time_base"])


def refusal(base, tarvex, path, reason):
    """FFmpeg decodes nothing of the file: tarvex-convert, on FFmpeg too, must fail with status 1
    and leave no file, or write an empty one."""
    with tempfile.TemporaryDirectory(prefix="tarvex-corpus-") as tmp:
        out_path = Path(tmp) / "out.wav"
        out = run([tarvex, *FORMAT, str(path), str(out_path)], text=True, errors="replace")
        written = wav_or_none(out_path)
        empty = out.returncode in (0, 3) and written is not None and not written[3]
        refused = (out.returncode == 1 and not out_path.exists()) or empty
    return [dict(base, case="refused", status="pass" if refused else "fail", exit=out.returncode,
                 where=f"{reason}; tarvex-convert " + ("agrees" if refused else "does not fail with status 1"))]


def reference(path, stream):
    """FFmpeg's decode of the stream as 16-bit WAV: ((channels, rate, bits, data) or None, its
    complaints, its exit status). FFmpeg goes on past a packet it cannot decode (and exits with
    69 when too many fail); what it decoded is still the reference, the complaints kept beside it.
    AC-3's dither is seeded from each frame, as tarvex-convert decodes it (every other decoder
    ignores the option)."""
    with tempfile.TemporaryDirectory(prefix="tarvex-corpus-") as tmp:
        ref_path = Path(tmp) / "ref.wav"
        done = run(["ffmpeg", "-nostdin", "-v", "error", "-cons_noisegen", "1", "-i", str(path),
                    "-map", f"0:{stream['index']}",
                    "-c:a", "pcm_s16le", "-f", "wav", str(ref_path)], text=True, errors="replace")
        return wav_or_none(ref_path), done.stderr.strip().splitlines(), done.returncode


def wav_header_short(path):
    """True when a RIFF WAV file's data chunk states more bytes than the file holds."""
    with open(path, "rb") as f:
        head = f.read(12)
        if head[:4] != b"RIFF" or head[8:12] != b"WAVE":
            return False
        size = Path(path).stat().st_size
        while True:
            chunk = f.read(8)
            if len(chunk) < 8:
                return False
            tag, length = chunk[:4], struct.unpack("<I", chunk[4:])[0]
            if tag == b"data":
                return f.tell() + length > size
            f.seek(length + (length & 1), 1)


def convert(tarvex, path, marks):
    """(exit status, the result's (channels, rate, bits, data) or None, its last message, seconds)."""
    with tempfile.TemporaryDirectory(prefix="tarvex-corpus-") as tmp:
        out_path = Path(tmp) / "out.wav"
        began = time.monotonic()
        out = run([tarvex, *FORMAT, *SLICING, *marks, str(path), str(out_path)], text=True,
                  errors="replace")
        message = out.stderr.strip().splitlines()
        return (out.returncode, wav_or_none(out_path), message[-1] if message else "",
                round(time.monotonic() - began, 3))


def refusal(base, tarvex, path, reason):
    """FFmpeg decodes nothing of the file: tarvex-convert, on FFmpeg too, must fail with status 1
    and write nothing, or write an empty file."""
    status, written, _, _ = convert(tarvex, path, [])
    refused = (status == 1 and written is None) or (status in (0, 3) and written is not None and not written[3])
    return [dict(base, case="refused", status="pass" if refused else "fail", exit=status,
                 where=f"{reason}; tarvex-convert " + ("agrees" if refused else "does not fail with status 1"))]


def check_file(path, tarvex, package):
    """Every case of one file, as report records."""
    base = {"file": str(path), "package": package}
    info = probe(path)
    audio = [s for s in (info or {}).get("streams", []) if s.get("codec_type") == "audio"]
    if not audio:
        return [dict(base, case="probe", status="fail", where="ffprobe finds no audio stream")]
    track, listing = default_track(tarvex, path)
    if track is not None and not 1 <= track <= len(audio):
        return [dict(base, case="list-tracks", status="fail", kind=kind_of(info, audio[0]),
                     where=f"default track {track} of {len(audio)} audio streams")]
    stream = audio[(track or 1) - 1]
    base.update(kind=kind_of(info, stream), track=track)
    decoded, complaints, ffmpeg_exit = reference(path, stream)
    if complaints:
        base["ffmpeg_errors"] = complaints[:3] + ([f"... {len(complaints) - 3} more lines"]
                                                  if len(complaints) > 3 else [])
    if ffmpeg_exit != 0:
        base["ffmpeg_exit"] = ffmpeg_exit
    if decoded is None or not decoded[3]:
        return refusal(base, tarvex, path, "FFmpeg decodes nothing of it")
    if track is None:
        return [dict(base, case="list-tracks", status="fail", exit=listing.returncode,
                     where=f"FFmpeg decodes it, but --list-tracks marks no default ({listing.stdout.strip()})")]
    channels, rate, bits, ref = decoded
    bpf = channels * bits // 8
    base.update(rate=rate, channels=channels, ref_frames=len(ref) // bpf)
    # Where a film's pictures start before its sound, its time 0 is the first picture's: the
    # sound begins after as many frames of silence. A start that falls between two frames may
    # be taken to either.
    timelines = [ref]
    picture_starts = [t for t in (stream_start(s) for s in info["streams"] if s.get("codec_type") == "video"
                                  and not s.get("disposition", {}).get("attached_pic")) if t is not None]
    sound_start = first_sound_time(path, stream) if picture_starts else None
    if sound_start is not None and sound_start > min(picture_starts):
        lead = (sound_start - min(picture_starts)) * rate
        base["video_lead_frames"] = float(lead)
        timelines = [bytes(n * bpf) + ref for n in sorted({math.floor(lead), math.ceil(lead)})]
    timeline = timelines[0]
    frames = len(timeline) // bpf
    length = Fraction(frames, rate)
    # Cut short: shorter than the sound's own stated length where the container gives one (a
    # film's may be its pictures'), unless that was only guessed from the bit rate; or a WAV
    # whose header promises more data than there is.
    stated = next((Fraction(v) for v in (stream.get("duration"), info["format"].get("duration"))
                   if v not in (None, "N/A")), None)
    cut_short = (stated is not None and not info["estimated"] and stated - length > CUT_SHORT_SECONDS) \
        or wav_header_short(path)
    base["cut_short"] = cut_short
    if stated is not None:
        base["stated_seconds"] = float(stated)

    cases = [("whole", None, None)]
    inside = (mark_text(length * Fraction(37, 100)), mark_text(length * Fraction(71, 100)))
    if frame_at(inside[1], rate) > frame_at(inside[0], rate):
        cases.append(("inside", *inside))
    cases.append(("past-end", mark_text(max(length - 3, Fraction(0))), mark_text(length + 10)))

    records = []
    for name, start, end in cases:
        record = dict(base, case=name, start=start, end=end)
        status, written, message, seconds = convert(tarvex, path, [] if start is None else
                                                    ["--start", start, "--end", end])
        record.update(exit=status, seconds=seconds)
        if status not in (0, 3) or written is None:
            record.update(status="fail", where=f"exit status {status}: {message}")
        elif written[:3] != (channels, rate, bits):
            record.update(status="fail", where=f"written as {written[0]} ch {written[1]} Hz {written[2]} bit,"
                                               f" the reference is {channels} ch {rate} Hz {bits} bit")
        else:
            first = 0 if start is None else frame_at(start, rate)
            tried = [compare(placed, first, frame_at(end, rate) if name == "inside" else len(placed) // bpf,
                             written[3], bpf, channels, rate) for placed in timelines]
            # Of two placings that both fail, the one the result is in place with tells more.
            matches, verdict = min(tried, key=lambda t: (not t[0], "shift" in t[1]))
            record.update(verdict, status="pass" if matches else "fail")
            if status == 3 and not cut_short:
                record.update(status="fail", where="exit status 3 (input ended early) on a file that is not"
                              " cut short" + ("" if matches else "; " + verdict["where"]))
            elif status == 3:
                record["note"] = "exit status 3 on a cut-short file"
        records.append(record)

    # A decoder that is not the same twice over (tracker modules with random effects) is no
    # reference: where its random draws first tell is chance, and differs from run to run (two
    # decodes may agree up to 40 s, a third part from them at once), so a result of such a
    # decoder that differs is left unjudged, with the point where its two decodes part.
    # Two decodes in one moment can draw alike (a seed taken from the clock), so it is asked
    # again, a second apart, before a decoder counts as the same every time.
    if any(r["status"] == "fail" for r in records):
        for attempt in range(3):
            if attempt:
                time.sleep(1.1)
            again, _, _ = reference(path, stream)
            if again is None or again[3] != ref:
                break
        if again is None or again[3] != ref:
            spans = first_last_difference(ref, again[3], bpf) if again else None
            parts = max(0, (spans[0] if spans else 0) + base.get("video_lead_frames", 0) - rate // 100)
            base["ffmpeg_varies_from"] = parts / rate
            for r in records:
                r["ffmpeg_varies_from"] = parts / rate
                if r["status"] == "fail":
                    r.update(status="skip", where=f"{r['where']}; FFmpeg's own decode differs between"
                                                  f" two runs (there from {parts / rate:.6f} s)")
    return records


def read_list(path, only):
    files = [Path(line) for line in Path(path).read_text().splitlines() if line.strip()]
    return [f for f in files if not only or re.search(only, str(f))]


def package_of(path, tree):
    try:
        return path.relative_to(tree).parts[0]
    except ValueError:
        return ""


def line_of(r):
    marks = "" if r.get("start") is None else f" {r['start']}-{r['end']}"
    frames = (f" frames {r['expected_frames']} expected, {r['got_frames']} got"
              if "expected_frames" in r else "")
    where = f"; {r['where']}" if r.get("where") and r["status"] != "pass" else ""
    note = f" [{r['note']}]" if r.get("note") else ""
    return (f"{r['status'].upper():4} {r.get('kind', '?'):24} {r['case']}{marks}  {r['file']}{frames}"
            f"{where}{note}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tarvex", help="the tarvex-convert program")
    parser.add_argument("--fetch", action="store_true", help="run fetch_corpus.sh first")
    parser.add_argument("--cache", type=Path, default=default_cache(), help="the corpus' cache folder")
    parser.add_argument("--files", type=Path, help="the list of files (default: CACHE/files.txt)")
    parser.add_argument("--jobs", type=int, default=2, help="files checked at once (default 2)")
    parser.add_argument("--only", help="only the files whose path matches this regular expression")
    parser.add_argument("--list", action="store_true", help="list the files with their kind and stop")
    parser.add_argument("--report", type=Path, help="write every case as a JSON line to this file")
    parser.add_argument("--slices", type=int, help="decode each conversion in up to N slices at once, "
                        "slices of 0.2 s and more (the results must be the same)")
    parser.add_argument("-v", "--verbose", action="store_true", help="print the cases that pass too")
    args = parser.parse_args()
    if args.slices:
        SLICING[:] = ["--threads", str(args.slices), "--shortest-slice", "0.2"]

    if args.fetch:
        fetched = subprocess.run(["bash", str(HERE / "fetch_corpus.sh"), str(args.cache)],
                                 stdin=subprocess.DEVNULL)
        if fetched.returncode == SKIPPED:
            return SKIPPED
        if fetched.returncode != 0:
            return 1
    files = read_list(args.files or args.cache / "files.txt", args.only)
    tree = (args.cache / "tree").resolve()
    if not files:
        print("corpus: no file to check")
        return 1

    if args.list:
        for f in files:
            info = probe(f)
            track, _ = default_track(args.tarvex, f)
            audio = [s for s in (info or {}).get("streams", []) if s.get("codec_type") == "audio"]
            stream = audio[track - 1] if track and track <= len(audio) else (audio or [None])[0]
            kind = kind_of(info, stream) if stream else "?"
            print(f"{kind:24} track {track}  {f}")
        return 0

    began = time.monotonic()
    records = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(check_file, f, args.tarvex, package_of(f.resolve(), tree)): f for f in files}
        for future in concurrent.futures.as_completed(futures):
            try:
                done = future.result()
            except Exception as error:  # one file's trouble must not hide the others' results
                done = [{"file": str(futures[future]), "case": "check", "status": "fail",
                         "where": f"checker error: {error!r}"}]
            for r in done:
                if args.verbose or r["status"] != "pass":
                    print(line_of(r), flush=True)
            records.extend(done)
    records.sort(key=lambda r: (r["file"], r["case"]))
    if args.report:
        with open(args.report, "w") as report:
            for r in records:
                report.write(json.dumps(r) + "\n")

    kinds = {}
    for r in records:
        kinds.setdefault(r.get("kind", "?"), set()).add(r["file"])
    print(f"\n{len(files)} files, by kind: " +
          ", ".join(f"{k} {len(v)}" for k, v in sorted(kinds.items(), key=lambda kv: (-len(kv[1]), kv[0]))))
    failed = [r for r in records if r["status"] == "fail"]
    groups = {}
    for r in failed:
        groups.setdefault((r.get("kind", "?"), r["case"]), []).append(r)
    for (kind, case), group in sorted(groups.items()):
        shifts = sorted({r["shift"] for r in group if "shift" in r})
        inexact = [r["max_abs_diff"] for r in group if "shift" not in r and "max_abs_diff" in r]
        print(f"failing: {kind} {case}: {len(group)} of {len(kinds[kind])} files"
              + (f"; shifted by {', '.join(map(str, shifts))} frames" if shifts else "")
              + (f"; {len(inexact)} in place but not bit-exact, max |diff| up to {max(inexact)}" if inexact else ""))
    passed = sum(r["status"] == "pass" for r in records)
    skipped = sum(r["status"] == "skip" for r in records)
    print(f"corpus checked in {time.monotonic() - began:.0f} s")
    print(f"{passed} passed, {len(failed)} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
