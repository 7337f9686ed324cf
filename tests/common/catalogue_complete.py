#!/usr/bin/env python3
"""Checks that a translation catalogue and the code that shows its texts agree.

Usage: catalogue_complete.py LUPDATE CATALOGUE.ts INCLUDE_ROOT SOURCE_FOLDER...

lupdate (Qt's own extractor, independent of the catalogue) reads the sources' tr() calls and
Designer forms into a copy of the catalogue, finding the classes' headers below INCLUDE_ROOT as
the compiler does. The check fails, listing each case, when
- a text of the sources has no finished wording: lupdate adds it, or finds it unfinished;
- a text of the catalogue is never asked for under its context: lupdate marks it vanished (the
  code asks under another context, or not at all);
- lupdate cannot tell the context a tr() call asks under at run time: a class that calls tr()
  without a translation context of its own (no Q_OBJECT or Q_DECLARE_TR_FUNCTIONS) asks under
  its base's, which the catalogue does not hold.
"""
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

# lupdate's warnings that a tr() call's context is not the one it files the text under.
CONTEXT_WARNINGS = ("lacks Q_OBJECT macro", "Qualifying with unknown namespace/class",
                    "tr() cannot be called without context", "Cannot invoke tr() like this")


def entries(catalogue, kinds):
    for context in ElementTree.parse(catalogue).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            kind = "missing" if translation is None else translation.get("type")
            if kind in kinds:
                yield name, message.findtext("source")


def main():
    lupdate, catalogue, include_root, folders = (sys.argv[1], Path(sys.argv[2]), sys.argv[3],
                                                 sys.argv[4:])
    with tempfile.TemporaryDirectory() as scratch:
        copy = Path(scratch) / catalogue.name
        shutil.copyfile(catalogue, copy)
        run = subprocess.run([lupdate, "-silent", "-locations", "none", "-I", include_root,
                              *folders, "-ts", str(copy)],
                             check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True)
        unfinished = sorted(set(entries(copy, {"missing", "unfinished"})))
        vanished = sorted(set(entries(copy, {"vanished", "obsolete"})))
    unknown = [line for line in run.stderr.splitlines()
               if any(warning in line for warning in CONTEXT_WARNINGS)]
    for context, source in unfinished:
        print(f"{catalogue.name}: no Chinese wording for {context} / {source!r}")
    for context, source in vanished:
        print(f"{catalogue.name}: {context} / {source!r} is never asked for under {context}")
    for line in unknown:
        print(f"{catalogue.name}: the context of a tr() call is not its class's own: {line}")
    return 1 if unfinished or vanished or unknown else 0


if __name__ == "__main__":
    sys.exit(main())
