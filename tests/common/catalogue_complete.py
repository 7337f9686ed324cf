#!/usr/bin/env python3
"""Checks that a translation catalogue gives every text of its sources a finished wording.

Usage: catalogue_complete.py LUPDATE CATALOGUE.ts SOURCE_FOLDER...

lupdate (Qt's own extractor, independent of the catalogue) reads the sources' tr() calls and
Designer forms into a copy of the catalogue; a text it adds, or one the catalogue left
unfinished, comes out as an unfinished entry. Each is listed and the check fails.
"""
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path


def unfinished_entries(catalogue):
    for context in ElementTree.parse(catalogue).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation is None or translation.get("type") == "unfinished":
                yield name, message.findtext("source")


def main():
    lupdate, catalogue, folders = sys.argv[1], Path(sys.argv[2]), sys.argv[3:]
    with tempfile.TemporaryDirectory() as scratch:
        copy = Path(scratch) / catalogue.name
        shutil.copyfile(catalogue, copy)
        subprocess.run([lupdate, "-silent", "-locations", "none", *folders, "-ts", str(copy)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        missing = sorted(set(unfinished_entries(copy)))
    for context, source in missing:
        print(f"{catalogue.name}: no Chinese wording for {context} / {source!r}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
