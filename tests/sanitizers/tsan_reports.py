#!/usr/bin/env python3
"""Reads the ThreadSanitizer reports of a test run (TSAN_OPTIONS=log_path=DIR/report) and fails when
one of them is about a memory access made by this project's code.

Debian's Qt, glib, xcb, Mesa, FFmpeg and libmpv are not built with the sanitizer: TSan sees neither
their atomics nor their own memory accesses, only the allocations and locks they make through the
C library. So it reports "races" between two accesses made inside such a library (an object made
on one thread and freed on another after a hand-over TSan cannot see). Those are set aside and
counted by library. Qt's inline header code counts as Qt: it synchronises with Qt's compiled code
(the reference count of a queued call, for one), which TSan cannot see. A report where the first
frame of an access beyond the sanitizer's runtime and Qt's headers lies in one of this project's
programs or libraries (libtarvex*, as tarvex-convert's engine) is kept: it is printed and the run
fails.

Usage: tsan_reports.py DIR
"""
import collections
import pathlib
import re
import sys

REPORT = re.compile(r"WARNING: ThreadSanitizer: ([^\n]*)\n(.*?)SUMMARY: ThreadSanitizer: [^\n]*", re.S)
ACCESS = re.compile(r"^\s*(Write|Read|Previous write|Previous read|Atomic \w+|Previous atomic \w+)\b")
FRAME = re.compile(r"^\s*#\d+ .* (\S+) \(([^()]+)\+0x[0-9a-f]+\)\s*$")
QT_HEADERS = "/usr/include/x86_64-linux-gnu/qt6/"


def accessing_modules(body):
    """The module of the first frame beyond the sanitizer runtime, for each access stack."""
    modules = []
    for block in re.split(r"\n\s*\n", body):
        lines = block.strip().splitlines()
        if not lines or not ACCESS.match(lines[0]):
            continue
        for line in lines[1:]:
            frame = FRAME.match(line)
            if not frame or frame.group(2).startswith("libtsan"):
                continue
            modules.append("libQt6 headers" if frame.group(1).startswith(QT_HEADERS)
                           else frame.group(2))
            break
    return modules


def is_library(module):
    """True for a library that is not this project's."""
    if pathlib.PurePath(module).name.startswith("libtarvex"):
        return False
    return ".so" in module or module == "libQt6 headers"


def main():
    folder = pathlib.Path(sys.argv[1])
    kept = []
    set_aside = collections.Counter()
    for log in sorted(folder.glob("*")):
        for report in REPORT.finditer(log.read_text(errors="replace")):
            modules = accessing_modules(report.group(2))
            if modules and all(is_library(m) for m in modules):
                set_aside[" / ".join(sorted(set(modules)))] += 1
            else:
                kept.append((log.name, report.group(0)))
    for name, text in kept:
        print(f"--- {name}\n{text}\n")
    print(f"ThreadSanitizer: {len(kept)} report(s) with an access by this project's code; "
          f"{sum(set_aside.values())} inside uninstrumented libraries set aside:")
    for libraries, count in set_aside.most_common():
        print(f"  {count:5}  {libraries}")
    return 1 if kept else 0


if __name__ == "__main__":
    sys.exit(main())
