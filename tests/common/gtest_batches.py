#!/usr/bin/env python3
"""Runs a GoogleTest program's cases in batches, many cases to a process, while ctest still
lists, runs and reports every case under its own name.

    gtest_batches.py discover --name NAME --exe EXE --out CTEST_FILE --results DIR
                              [--workdir DIR] [--batch-cases N] [--alone REGEX]...
                              [--case-limit S] [--timeout S] [--cost C] -- [EMULATOR...]
    gtest_batches.py run --cases FILE --results DIR [--case-limit S] -- COMMAND...
    gtest_batches.py slowest BUILD_DIR [COUNT]

discover (run by ctest before it runs the tests, as gtest_discover_tests does) lists the
program's cases and writes a ctest file with two kinds of test: one batch test "NAME:I/K" per
batch, which runs its cases in one process and is the fixture of those cases, and one test per
case, named as gtest names it, which prints what its case printed and passes or fails as it
did. Cases matching an --alone pattern get a batch (a process) of their own: what cannot be
reset (a crash, a close, a global) runs alone.

run runs a batch. A case that runs past --case-limit seconds (the time since the last case
ended, so a suite's set-up counts to its first case) is stopped with the whole process; a case
during which the process ends (a crash, an abort of the sanitizers) fails with the output it
left; either way the cases not yet run go on in a new process. The batch itself fails only
when the process failed as it exited after every case had ended (a leak report, say), or
when its cases could not be run at all.

slowest prints the slowest cases of the last run under BUILD_DIR, each with the time from the
end of the case before it to its own end, and the slowest tests that are not cases.
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

RUN = re.compile(r"\[ RUN      \] (\S+)")
# gtest ends a case with its name, then ", where GetParam() = ..." for a parameterised one, then
# its time.
END = re.compile(r"\[ {7}OK \] ([^\s,]+)(?:,.*)? \(\d+ ms\)|\[  FAILED  \] ([^\s,]+)(?:,.*)? \(\d+ ms\)|"
                 r"\[  SKIPPED \] ([^\s,]+)(?:,.*)? \(\d+ ms\)")
RESULT_SCRIPT = Path(__file__).with_name("gtest-case-result")


# --- discovery ----------------------------------------------------------------------------

def list_cases(command, workdir, timeout):
    """The program's cases in its own order, as (gtest's name, ctest's name, disabled). ctest's
    names are gtest_discover_tests' ones: a typed suite's case "Suite/1.Case" is "Suite.Case<1>"."""
    # The list is on standard output; what else the program says (the leak checker's summary
    # at exit, say) goes to its error output.
    listing = subprocess.run(command + ["--gtest_list_tests"], cwd=workdir, timeout=timeout,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    text = listing.stdout.decode("utf-8", "replace")
    if listing.returncode != 0:
        raise RuntimeError("listing the cases ended with %d:\n%s%s" % (
            listing.returncode, text, listing.stderr.decode("utf-8", "replace")))
    cases, suite, typed = [], None, None
    for line in text.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        name = line.split("#")[0].strip()
        if not line.startswith(" "):
            suite = name.rstrip(".")
            typed = re.match(r"(.*)/(\d+)$", suite) if "TypeParam" in line else None
        elif suite is not None:
            full = suite + "." + name
            shown = "%s.%s<%s>" % (typed.group(1), name, typed.group(2)) if typed else full
            disabled = (suite.split("/")[-1].startswith("DISABLED_") or
                        name.startswith("DISABLED_"))
            cases.append((full, shown, disabled))
    return cases


def make_batches(names, batch_cases, alone):
    batches, current = [], []
    for name in names:
        if any(pattern.search(name) for pattern in alone):
            batches.append([name])
            continue
        current.append(name)
        if len(current) == batch_cases:
            batches.append(current)
            current = []
    if current:
        batches.append(current)
    return batches


def cmake_quote(text):
    fence = "="
    while "]" + fence + "]" in text:
        fence += "="
    return "[" + fence + "[" + text + "]" + fence + "]"


def discover(args):
    out = Path(args.out)
    command = args.command + [args.exe]
    results = Path(args.results)
    lines = []

    try:
        cases = list_cases(command, args.workdir, args.discovery_timeout)
    except (RuntimeError, OSError, subprocess.TimeoutExpired) as failure:
        # One failing test says why, instead of a run that silently lacks the program's cases.
        message = "%s: its cases could not be listed: %s" % (args.name, failure)
        lines.append("add_test(%s %s -c %s)" % (
            cmake_quote(args.name + ":listing"), cmake_quote(sys.executable),
            cmake_quote("import sys; print(%r); sys.exit(1)" % message)))
        out.write_text("\n".join(lines) + "\n")
        return 0

    alone = [re.compile(pattern) for pattern in args.alone]
    enabled = [name for name, _, disabled in cases if not disabled]
    shown = {name: ctest_name for name, ctest_name, _ in cases}
    batches = make_batches(enabled, args.batch_cases, alone)
    # ctest starts the costliest first when it has no times of its own yet: a case of a program
    # under an X server costs far more than one of a library's, and the web engine's more still.
    weight = 1 + 9 * any("test-run" in word for word in args.command) + \
        10 * ("--webengine" in args.command)
    needed = [fixture for fixture in args.fixtures.split(";") if fixture]
    needs = " FIXTURES_REQUIRED " + cmake_quote(";".join(needed)) if needed else ""
    results.mkdir(parents=True, exist_ok=True)
    for index, batch in enumerate(batches, 1):
        batch_name = "%s:%d/%d" % (args.name, index, len(batches))
        folder = results / str(index)
        case_file = results / ("%d.cases" % index)
        case_file.write_text("\n".join(batch) + "\n")
        fixture = "%s:%d" % (args.name, index)
        lines.append("add_test(%s %s %s run --cases %s --results %s --case-limit %s -- %s)" % (
            cmake_quote(batch_name), cmake_quote(sys.executable), cmake_quote(__file__),
            cmake_quote(str(case_file)), cmake_quote(str(folder)), args.case_limit,
            " ".join(cmake_quote(word) for word in command)))
        lines.append("set_tests_properties(%s PROPERTIES FIXTURES_SETUP %s WORKING_DIRECTORY %s "
                     "TIMEOUT %d COST %s LABELS batch%s)" % (
                         cmake_quote(batch_name), cmake_quote(fixture),
                         cmake_quote(args.workdir),
                         args.case_limit * len(batch) + 120, weight * len(batch), needs))
        for position, name in enumerate(batch):
            lines.append("add_test(%s /bin/sh %s %s %d %s)" % (
                cmake_quote(shown[name]), cmake_quote(str(RESULT_SCRIPT)),
                cmake_quote(str(folder)), position, cmake_quote(name)))
            lines.append("set_tests_properties(%s PROPERTIES FIXTURES_REQUIRED %s "
                         "SKIP_REGULAR_EXPRESSION %s TIMEOUT 60 LABELS case)" % (
                             cmake_quote(shown[name]), cmake_quote(fixture),
                             cmake_quote(r"\[  SKIPPED \]")))
    for _, ctest_name, disabled in cases:
        if disabled:
            lines.append("add_test(%s %s)" % (cmake_quote(ctest_name), cmake_quote(args.exe)))
            lines.append("set_tests_properties(%s PROPERTIES DISABLED TRUE)" %
                         cmake_quote(ctest_name))
    out.write_text("\n".join(lines) + "\n")
    return 0


# --- running a batch ----------------------------------------------------------------------

class Batch:
    """The results of one batch, written case by case as they end."""

    def __init__(self, cases, folder):
        self.cases = cases
        self.position = {name: index for index, name in enumerate(cases)}
        self.folder = folder
        self.done = {}  # name -> (passed, seconds)

    def record(self, name, log, passed, seconds):
        index = self.position[name]
        (self.folder / ("%d.log" % index)).write_text(log)
        (self.folder / ("%d.status" % index)).write_text("0\n" if passed else "1\n")
        self.done[name] = (passed, seconds)

    def remaining(self):
        return [name for name in self.cases if name not in self.done]


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def describe_exit(code):
    if code < 0:
        try:
            return "signal %s" % signal.Signals(-code).name
        except ValueError:
            return "signal %d" % -code
    return "exit code %d" % code


class Round:
    """One process running the cases of a batch that are left."""

    def __init__(self, batch, command, case_limit):
        self.batch = batch
        self.case_limit = case_limit
        self.lines = []
        self.lock = threading.Lock()
        self.failures = 0
        self.blamed = False
        self.process = subprocess.Popen(
            command + ["--gtest_filter=" + ":".join(batch.remaining())],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace")
            sys.stdout.write(line)
            with self.lock:
                self.lines.append(line)

    def taken(self):
        with self.lock:
            return self.lines[:]

    def run(self):
        """Follows the cases to the process's end; returns its exit code."""
        log_start, seen, current, mark = 0, 0, None, time.monotonic()
        stopped = False
        while True:
            ended_process = self.process.poll() is not None
            if ended_process:
                # Every line it wrote is read before the last ones are looked at; whatever it
                # left running (its X server, a stand-in) goes with it.
                self.reader.join(10)
                kill_group(self.process)
                self.reader.join(10)
            lines = self.taken()
            for number in range(seen, len(lines)):
                started = RUN.search(lines[number])
                if started and started.group(1) in self.batch.position:
                    current = started.group(1)
                    continue
                ended = END.search(lines[number])
                if not ended or current is None:
                    continue
                if next(group for group in ended.groups() if group) != current:
                    continue
                now = time.monotonic()
                passed = ended.group(2) is None
                self.failures += not passed
                self.batch.record(current, "".join(lines[log_start:number + 1]), passed,
                                  now - mark)
                log_start, current, mark = number + 1, None, now
            seen = len(lines)
            if ended_process:
                break
            if time.monotonic() - mark > self.case_limit:
                stopped = True
                kill_group(self.process)
                self.reader.join(10)
                break
            time.sleep(0.1)
        code = self.process.wait()
        lines = self.taken()
        self.tail = "".join(lines[log_start:])
        # A case left behind is the one that ran, or was about to run, when the process
        # ended or was stopped: it fails, so that every round gets further.
        left = self.batch.remaining()
        if left:
            self.blame(current or left[0], code, stopped, mark)
        return code

    def blame(self, name, code, stopped, mark):
        if stopped:
            why = ("\n%s ran past its limit of %d s (counted from the end of the case before "
                   "it); the process was stopped\n" % (name, self.case_limit))
        else:
            why = "\nthe test program ended (%s) during or before %s\n" % (
                describe_exit(code), name)
        sys.stdout.write(why)
        self.blamed = True
        self.failures += 1
        self.batch.record(name, self.tail + why, False, time.monotonic() - mark)
        self.tail = ""


def run(args):
    cases = [line for line in Path(args.cases).read_text().splitlines() if line]
    folder = Path(args.results)
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    batch = Batch(cases, folder)
    exit_failure = None
    while batch.remaining():
        round_ = Round(batch, args.command, args.case_limit)
        code = round_.run()
        exited_badly = code not in (0, 1) or (code == 1 and round_.failures == 0)
        if not batch.remaining() and not round_.blamed and exited_badly:
            exit_failure = ("every case had ended, but the test program then failed (%s):\n%s"
                            % (describe_exit(code), round_.tail))
    with open(folder / "times.tsv", "w") as times:
        for name in cases:
            passed, seconds = batch.done[name]
            times.write("%s\t%.3f\t%s\n" % (name, seconds, "passed" if passed else "failed"))
    failed = [name for name in cases if not batch.done[name][0]]
    print("\nbatch: %d of %d cases passed%s" % (len(cases) - len(failed), len(cases),
                                                ("; failed: " + ", ".join(failed)) if failed
                                                else ""))
    if exit_failure:
        print("batch: " + exit_failure)
        return 1
    return 0


# --- the slowest --------------------------------------------------------------------------

def slowest(args):
    build = Path(args.build)
    cases = []
    for times in build.glob("Testing/Batches/*/*/times.tsv"):
        program = times.parent.parent.name
        for line in times.read_text().splitlines():
            name, seconds, _ = line.split("\t")
            cases.append((float(seconds), name, program))
    log = build / "Testing" / "Temporary" / "LastTest.log"
    others = []
    if log.exists():
        text = log.read_text(errors="replace")
        for match in re.finditer(r"^\d+/\d+ Test: (.+)\nCommand: (.*)\n(?:.*\n)*?Test time = +([\d.]+) sec",
                                 text, re.M):
            name, command, seconds = match.groups()
            # A batch's time is its cases', and a case's test only prints its result.
            if "gtest_batches.py" in command or "gtest-case-result" in command:
                continue
            others.append((float(seconds), name, "test"))
    rows = sorted(cases + others, reverse=True)[:args.count]
    if not rows:
        return 0
    print("The %d slowest tests of this run (a case's time counts from the end of the case "
          "before it in its process):" % len(rows))
    for seconds, name, program in rows:
        print("  %7.1f s  %s (%s)" % (seconds, name, program))
    return 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="mode", required=True)
    d = sub.add_parser("discover")
    d.add_argument("--name", required=True)
    d.add_argument("--exe", required=True)
    d.add_argument("--out", required=True)
    d.add_argument("--results", required=True)
    d.add_argument("--workdir", default=os.getcwd())
    d.add_argument("--batch-cases", type=int, default=50)
    d.add_argument("--alone", action="append", default=[])
    d.add_argument("--case-limit", type=int, default=300)
    d.add_argument("--discovery-timeout", type=int, default=120)
    d.add_argument("--fixtures", default="", help="fixtures every batch needs, ';'-separated")
    d.add_argument("command", nargs="*")
    r = sub.add_parser("run")
    r.add_argument("--cases", required=True)
    r.add_argument("--results", required=True)
    r.add_argument("--case-limit", type=int, default=300)
    r.add_argument("command", nargs="+")
    s = sub.add_parser("slowest")
    s.add_argument("build")
    s.add_argument("count", nargs="?", type=int, default=10)
    args = parser.parse_args()
    return {"discover": discover, "run": run, "slowest": slowest}[args.mode](args)


if __name__ == "__main__":
    sys.exit(main())
