#!/usr/bin/env python3
"""Runs a GoogleTest program's cases in batches, many cases to a process, while ctest still
lists, runs and reports every case under its own name.

    gtest_batches.py discover --name NAME --exe EXE --out CTEST_FILE --results DIR
                              [--workdir DIR] [--batch-cases N] [--alone REGEX]...
                              [--case-limit S] [--discovery-timeout S] [--fixtures A;B]
                              -- [EMULATOR...]
    gtest_batches.py run --cases FILE --results DIR --run ID [--case-limit S]
                         [--shuffle --program NAME --cut N] -- COMMAND...
    gtest_batches.py slowest BUILD_DIR [COUNT]

discover (run by ctest before it runs the tests, as gtest_discover_tests does) lists the
program's cases and writes a ctest file with two kinds of test: one batch test "NAME:I/K" per
batch, which runs its cases in one process and is the fixture of those cases, and one test per
case, named as gtest names it, which prints what its case printed and passes or fails as it
did, by what its batch wrote in the same ctest run and nothing older. The file holds three
orders; MOLVEX_TEST_ORDER picks one when ctest starts:
  listed    (the default) the program's order, --batch-cases cases to a process;
  shuffled  the batches cut half a batch later than the listed order's (so that no batch holds
            the cases of a listed one unless the program has one batch only, with as many
            processes as there and a suite split at most once more), and the cases of
            each process shuffled with the program's own seed, drawn from the run's seed
            (MOLVEX_TEST_SEED, or one drawn from the run's identity) and the program's name; the
            note each case's output begins with says so, and MOLVEX_TEST_SEED=S replays the
            whole run: a case that leans on what another left behind fails in one order or the
            other; a program of one batch, which keeps its batch, whose shuffle ran its cases
            as listed says so in the batch's output and in each case's note;
  alone     every case in a process of its own.
Cases matching an --alone pattern get a process of their own in every order: what cannot be
reset (a crash, a close, a global) runs alone. A program whose cases cannot be listed gives
one failing test that says why, and is listed again when ctest next starts.

run runs a batch. A case that runs past --case-limit seconds (the time since the last case
ended, so a suite's set-up counts to its first case) is stopped with the whole process; a case
during which the process ends (a crash, an abort of the sanitizers) fails with the output it
left; either way the cases not yet run go on in a new process. The program learns the limit
(MOLVEX_CASE_LIMIT_S), so that a deadline of its own can say what it waited for first. gtest's
report of each process (its XML output) has the last word on every case, and the batch
itself fails, naming it, on any failure no case accounts for: an environment's or a suite's
set-up or tear-down, a tear-down that does not end, a failure at exit after every case ended
(a leak report, say).

slowest prints the slowest cases of the last run under BUILD_DIR, each with the time from the
end of the case before it to its own end, and the slowest tests that are not cases.
"""
import argparse
import hashlib
import os
import re
import signal
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ElementTree
from pathlib import Path

RUN = re.compile(r"\[ RUN      \] (\S+)")
# gtest ends a case with its name, then ", where GetParam() = ..." for a parameterised one, then
# its time.
END = re.compile(r"\[ {7}OK \] ([^\s,]+)(?:,.*)? \(\d+ ms\)|\[  FAILED  \] ([^\s,]+)(?:,.*)? \(\d+ ms\)|"
                 r"\[  SKIPPED \] ([^\s,]+)(?:,.*)? \(\d+ ms\)")
# gtest's summary names a suite whose own set-up or tear-down failed only here: its report leaves
# it out.
SUITE_FAILED = re.compile(r"^\[  FAILED  \] (\S+): SetUpTestSuite or TearDownTestSuite$", re.M)
ENVIRONMENT_TEAR_DOWN = "[----------] Global test environment tear-down"
# How gtest prints a failure's place, and the name of its report's entry for failures outside
# any suite.
FAILURE_AT = ": Failure"
OUTSIDE_ANY_SUITE = "NonTestSuiteFailure"
RESULT_SCRIPT = Path(__file__).with_name("gtest-case-result")
ORDERS = ("listed", "shuffled", "alone")
MAX_SEED = 99999  # gtest's largest seed
# The run's identity, which ctest expands in each test's command when it reads the file.
RUN_ID = '"${MOLVEX_RUN}"'


# --- discovery ----------------------------------------------------------------------------

def printed(data):
    return data.decode("utf-8", "replace") if data else ""


def list_cases(command, workdir, timeout):
    """The program's cases in its own order, as (gtest's name, ctest's name, disabled). ctest's
    names are gtest_discover_tests' ones: a typed suite's case "Suite/1.Case" is "Suite.Case<1>"."""
    # The list is on standard output; what else the program says (the leak checker's summary
    # at exit, say) goes to its error output.
    try:
        listing = subprocess.run(command + ["--gtest_list_tests"], cwd=workdir, timeout=timeout,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    except subprocess.TimeoutExpired as late:
        raise RuntimeError("listing the cases took longer than %d s; the program printed:\n%s%s"
                           % (timeout, printed(late.stdout), printed(late.stderr)))
    text = printed(listing.stdout)
    if listing.returncode != 0:
        raise RuntimeError("listing the cases ended with %s; the program printed:\n%s%s" % (
            describe_exit(listing.returncode), text, printed(listing.stderr)))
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
            # gtest's rule: a part of the suite's or the case's name begins "DISABLED_"
            # ("DISABLED_Suite/0" for a typed suite, "Prefix/DISABLED_Suite" for a
            # parameterised one).
            disabled = any(part.startswith("DISABLED_")
                           for part in suite.split("/") + name.split("/"))
            cases.append((full, shown, disabled))
    return cases


def runs_alone(name, alone):
    return any(pattern.search(name) for pattern in alone)


def make_batches(names, batch_cases, alone):
    batches, current = [], []
    for name in names:
        if runs_alone(name, alone):
            batches.append([name])
            continue
        current.append(name)
        if len(current) == batch_cases:
            batches.append(current)
            current = []
    if current:
        batches.append(current)
    return batches


def second_order_cut(shared, batch_cases):
    """How many cases later than the listed order the second order cuts the cases that share
    processes: half a batch, so that each listed batch is split, or none when they fit in one
    batch (a second process would pay the set-up twice)."""
    return batch_cases // 2 if shared > batch_cases else 0


def second_order_batches(names, batch_cases, alone):
    """The second order's batches and its cut. The first piece, before the cut, joins the last
    when the two fit in one batch: the order has as many processes as the listed one, no batch
    holds a listed batch's cases unless that is the only one, and each suite's cases span at
    most one process more."""
    shared = [name for name in names if not runs_alone(name, alone)]
    cut = second_order_cut(len(shared), batch_cases)
    pieces = ([shared[:cut]] if cut else []) + make_batches(shared[cut:], batch_cases, [])
    if len(pieces) > 1 and len(pieces[0]) + len(pieces[-1]) <= batch_cases:
        pieces = pieces[1:-1] + [pieces[-1] + pieces[0]]
    return pieces + [[name] for name in names if runs_alone(name, alone)], cut


def cmake_quote(text):
    fence = "="
    while "]" + fence + "]" in text:
        fence += "="
    return "[" + fence + "[" + text + "]" + fence + "]"


def failure_mark(out):
    """Left beside the ctest file while the program's cases could not be listed: ctest lists
    them again when it next starts."""
    return Path(str(out) + ".failed")


def listing_failed(args, out, why):
    message = "%s: its cases could not be listed (ctest tries again when it next starts): %s" % (
        args.name, why)
    sys.stderr.write(message + "\n")
    out.write_text("add_test(%s %s -c %s)\n" % (
        cmake_quote(args.name + ":listing"), cmake_quote(sys.executable),
        cmake_quote("import sys; print(%r); sys.exit(1)" % message)))
    failure_mark(out).write_text(why + "\n")


def order_tests(args, order, names, shown, command, weight, needs):
    """The ctest lines of one order's batches and cases."""
    alone = [re.compile(pattern) for pattern in args.alone]
    second = ""
    if order == "shuffled":
        batches, cut = second_order_batches(names, args.batch_cases, alone)
        second = " --shuffle --program %s --cut %d" % (cmake_quote(args.name), cut)
    else:
        batches = make_batches(names, 1 if order == "alone" else args.batch_cases, alone)
    results = Path(args.results) / order
    results.mkdir(parents=True, exist_ok=True)
    for old in results.glob("*.cases"):
        old.unlink()
    lines = []
    for index, batch in enumerate(batches, 1):
        batch_name = "%s:%d/%d" % (args.name, index, len(batches))
        folder = results / str(index)
        case_file = results / ("%d.cases" % index)
        case_file.write_text("\n".join(batch) + "\n")
        fixture = "%s:%d" % (args.name, index)
        runner = [sys.executable, __file__, "run", "--cases", str(case_file), "--results",
                  str(folder), "--case-limit", str(args.case_limit)]
        lines.append("  add_test(%s %s --run %s%s -- %s)" % (
            cmake_quote(batch_name), " ".join(cmake_quote(word) for word in runner), RUN_ID,
            second,
            " ".join(cmake_quote(word) for word in command)))
        lines.append("  set_tests_properties(%s PROPERTIES FIXTURES_SETUP %s WORKING_DIRECTORY %s "
                     "TIMEOUT %d COST %s LABELS batch%s)" % (
                         cmake_quote(batch_name), cmake_quote(fixture),
                         cmake_quote(args.workdir),
                         args.case_limit * len(batch) + 120, weight * len(batch), needs))
        for position, name in enumerate(batch):
            lines.append("  add_test(%s /bin/sh %s %s %d %s %s)" % (
                cmake_quote(shown[name]), cmake_quote(str(RESULT_SCRIPT)),
                cmake_quote(str(folder)), position, cmake_quote(name), RUN_ID))
            lines.append("  set_tests_properties(%s PROPERTIES FIXTURES_REQUIRED %s "
                         "SKIP_REGULAR_EXPRESSION %s TIMEOUT 60 LABELS case)" % (
                             cmake_quote(shown[name]), cmake_quote(fixture),
                             cmake_quote(r"\[  SKIPPED \]")))
    return lines


def discover(args):
    out = Path(args.out)
    command = args.command + [args.exe]
    try:
        cases = list_cases(command, args.workdir, args.discovery_timeout)
    except (RuntimeError, OSError) as failure:
        # One failing test says why, instead of a run that silently lacks the program's cases.
        listing_failed(args, out, str(failure))
        return 0

    enabled = [name for name, _, disabled in cases if not disabled]
    shown = {name: ctest_name for name, ctest_name, _ in cases}
    # ctest starts the costliest first when it has no times of its own yet: a case of a program
    # under an X server costs far more than one of a library's, and the web engine's more still.
    weight = 1 + 9 * any("test-run" in word for word in args.command) + \
        10 * ("--webengine" in args.command)
    needed = [fixture for fixture in args.fixtures.split(";") if fixture]
    needs = " FIXTURES_REQUIRED " + cmake_quote(";".join(needed)) if needed else ""
    lines = [
        "# %s's cases, in the order MOLVEX_TEST_ORDER names (gtest_batches.py)." % args.name,
        "if(NOT DEFINED MOLVEX_RUN)",
        "  string(RANDOM LENGTH 20 MOLVEX_RUN)",
        "endif()",
        'set(molvex_order "$ENV{MOLVEX_TEST_ORDER}")',
        'if(molvex_order STREQUAL "")',
        "  set(molvex_order listed)",
        "endif()",
    ]
    for number, order in enumerate(ORDERS):
        lines.append('%sif(molvex_order STREQUAL "%s")' % ("else" if number else "", order))
        lines += order_tests(args, order, enabled, shown, command, weight, needs)
    lines += ["else()",
              '  message(FATAL_ERROR "MOLVEX_TEST_ORDER is \\"${molvex_order}\\": it is %s")' %
              ", ".join(ORDERS),
              "endif()"]
    for _, ctest_name, disabled in cases:
        if disabled:
            lines.append("add_test(%s %s)" % (cmake_quote(ctest_name), cmake_quote(args.exe)))
            lines.append("set_tests_properties(%s PROPERTIES DISABLED TRUE)" %
                         cmake_quote(ctest_name))
    out.write_text("\n".join(lines) + "\n")
    failure_mark(out).unlink(missing_ok=True)
    return 0


# --- running a batch ----------------------------------------------------------------------

class Batch:
    """The results of one batch, written case by case as they end."""

    def __init__(self, cases, folder, note):
        self.cases = cases
        self.position = {name: index for index, name in enumerate(cases)}
        self.folder = folder
        self.note = note  # what each case's output begins with
        self.done = {}  # name -> (passed, seconds)
        self.started = []  # the cases in the order they started

    def record(self, name, log, passed, seconds):
        index = self.position[name]
        (self.folder / ("%d.log" % index)).write_text(self.note + log)
        (self.folder / ("%d.status" % index)).write_text("0\n" if passed else "1\n")
        self.done[name] = (passed, seconds)

    def overrule(self, name, failures):
        """gtest's report has a case failed that its output showed passing."""
        if not self.done.get(name, (False, 0))[0]:
            return
        log = (self.folder / ("%d.log" % self.position[name])).read_text()[len(self.note):]
        self.record(name, log + "\ngtest's report has this case failed:\n" +
                    "\n".join(failures) + "\n", False, self.done[name][1])

    def remaining(self):
        return [name for name in self.cases if name not in self.done]

    def add_to_note(self, words):
        """Adds words to the note every case's output begins with, also where it was written."""
        old = len(self.note)
        self.note += words
        for name in self.done:
            path = self.folder / ("%d.log" % self.position[name])
            path.write_text(self.note + path.read_text()[old:])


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


def environment_phase(output, failure):
    """Where the environment failed, by where gtest printed the failure's place."""
    printed_at = failure.split("\n")[0] + FAILURE_AT
    tear_down = output.find(ENVIRONMENT_TEAR_DOWN)
    if tear_down >= 0 and output.find(printed_at, tear_down) >= 0:
        return "tear-down"
    first_case = output.find("[ RUN      ]")
    found = output.find(printed_at)
    if found >= 0 and (first_case < 0 or found < first_case):
        return "set-up"
    return "set-up or tear-down"


def suite_phase(output, suite):
    """Where a suite failed outside its cases, by where gtest printed a failure: after the
    suite's heading and before its first case, or after its last case and before its total."""
    name = re.escape(suite)
    heading = re.search(r"^\[----------\] \d+ tests? from %s(?:, where .*)?$" % name, output, re.M)
    total = re.search(r"^\[----------\] \d+ tests? from %s \(" % name, output, re.M)
    if not heading or not total:
        return "set-up or tear-down"
    body = output[heading.end():total.start()]
    first_case = body.find("[ RUN      ]")
    ends = [found.end() for found in END.finditer(body)]
    phases = []
    if FAILURE_AT in body[:first_case if first_case >= 0 else len(body)]:
        phases.append("set-up")
    if ends and FAILURE_AT in body[ends[-1]:]:
        phases.append("tear-down")
    return " and ".join(phases) or "set-up or tear-down"


class Round:
    """One process running the cases of a batch that are left."""

    def __init__(self, batch, command, case_limit, seed, number):
        self.batch = batch
        self.case_limit = case_limit
        self.lines = []
        self.lock = threading.Lock()
        self.failures = 0
        self.blamed = False
        self.stopped = False
        self.tail = ""
        self.report = batch.folder / ("round-%d.xml" % number)
        arguments = ["--gtest_filter=" + ":".join(batch.remaining()),
                     "--gtest_output=xml:" + str(self.report)]
        if seed is not None:
            arguments += ["--gtest_shuffle", "--gtest_random_seed=%d" % seed]
        self.process = subprocess.Popen(
            command + arguments, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            start_new_session=True, env=dict(os.environ, MOLVEX_CASE_LIMIT_S=str(case_limit)))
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
                    self.batch.started.append(current)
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
                self.stopped = True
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
            self.blame(current or left[0], code, mark)
        return code

    def blame(self, name, code, mark):
        if self.stopped:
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

    def read_report(self):
        """gtest's report of the round, as {(suite, case): [failure, ...]}, or None."""
        try:
            root = ElementTree.parse(self.report).getroot()
        except (OSError, ElementTree.ParseError):
            return None
        return {(suite.get("name", ""), case.get("name", "")):
                [failure.text or failure.get("message", "") for failure in case.iter("failure")]
                for suite in root.iter("testsuite") for case in suite.iter("testcase")}

    def account(self, code):
        """What failed in this round that no case accounts for, by gtest's own report. A case
        that the report has failed fails, whatever its output showed."""
        output = "".join(self.taken())
        report = self.read_report()
        problems = []
        anything_failed = self.failures > 0
        for (suite, case), failures in (report or {}).items():
            if not failures:
                continue
            anything_failed = True
            if suite == OUTSIDE_ANY_SUITE:
                problems += ["the environment's %s failed:\n%s" % (
                    environment_phase(output, failure), failure) for failure in failures]
            else:
                self.batch.overrule(suite + "." + case, failures)
        for suite in SUITE_FAILED.findall(output):
            anything_failed = True
            problems.append("suite %s failed in its %s (the failure is printed above)" % (
                suite, suite_phase(output, suite)))
        if self.blamed:
            return problems  # the process ended in a case; the next round goes on
        if self.stopped:
            problems.append("the test program did not end within %d s of its last case: a "
                            "suite's or the environment's tear-down ran past the limit, and "
                            "the process was stopped:\n%s" % (self.case_limit, self.tail))
        elif report is None:
            problems.append("the test program ended (%s) after its last case without gtest's "
                            "report: its tear-down did not finish:\n%s" % (
                                describe_exit(code), self.tail))
        elif code not in (0, 1):
            problems.append("every case had ended, but the test program then failed (%s):\n%s"
                            % (describe_exit(code), self.tail))
        elif code == 1 and not anything_failed:
            problems.append("the test program ended with exit code 1, though gtest reported no "
                            "failure:\n%s" % self.tail)
        return problems


def drawn_seed(*parts):
    """A seed from 1 to MAX_SEED that depends on nothing but the parts, on every machine."""
    digest = hashlib.sha256(" ".join(str(part) for part in parts).encode()).digest()
    return 1 + int.from_bytes(digest[:8], "big") % MAX_SEED


def run_seed(run):
    """The second order's seed of the whole run: MOLVEX_TEST_SEED's, to replay one, or one drawn
    from the run's identity, the same in every batch of the run."""
    given = os.environ.get("MOLVEX_TEST_SEED", "")
    if not given:
        return drawn_seed("run", run)
    if not given.isdigit() or not 1 <= int(given) <= MAX_SEED:
        raise ValueError("MOLVEX_TEST_SEED is \"%s\": it is a whole number from 1 to %d" % (
            given, MAX_SEED))
    return int(given)


def program_seed(seed, program):
    """A program's own seed in the run: no two programs are shuffled alike, and the run's seed
    still replays them all."""
    return drawn_seed(seed, program)


def second_order_note(seed, program, cut):
    """What each case's output of the second order begins with: how the order differs."""
    if cut:
        batches = "%s's batches are cut %d case%s later than the listed order's" % (
            program, cut, "s" if cut > 1 else "")
    else:
        batches = "%s keeps the listed order's batches" % program
    return ("the second order: %s, and each process shuffles its cases with seed %d, the "
            "program's own, drawn from the run's seed %d and the program's name "
            "(MOLVEX_TEST_ORDER=shuffled MOLVEX_TEST_SEED=%d replays the order)\n" % (
                batches, program_seed(seed, program), seed, seed))


def run(args):
    cases = [line for line in Path(args.cases).read_text().splitlines() if line]
    folder = Path(args.results).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    # The cases' tests read what this batch writes only in the same ctest run.
    (folder / "run").write_text(args.run + "\n")
    seed, note = None, ""
    if args.shuffle:
        try:
            seed_of_run = run_seed(args.run)
        except ValueError as wrong:
            print("batch: %s" % wrong)
            return 1
        note = second_order_note(seed_of_run, args.program, args.cut)
        seed = program_seed(seed_of_run, args.program)
    sys.stdout.write(note)
    batch = Batch(cases, folder, note)
    problems = []
    rounds = 0
    while batch.remaining():
        rounds += 1
        round_ = Round(batch, args.command, args.case_limit, seed, rounds)
        problems += round_.account(round_.run())
    with open(folder / "times.tsv", "w") as times:
        for name in cases:
            passed, seconds = batch.done[name]
            times.write("%s\t%.3f\t%s\n" % (name, seconds, "passed" if passed else "failed"))
    if seed is not None and not args.cut and len(cases) > 1 and batch.started == cases:
        # A program whose cases fit in one batch keeps its batch in the second order; gtest
        # shuffles within each suite and the suites among themselves, so a few cases may well
        # run as listed, and the second order then tells nothing the first did not.
        kept = ("the second order kept the listed order here: gtest's shuffle with seed %d ran "
                "these %d cases as they are listed\n" % (seed, len(cases)))
        sys.stdout.write("batch: " + kept)
        batch.add_to_note(kept)
    failed = [name for name in cases if not batch.done[name][0]]
    print("\nbatch: %d of %d cases passed%s" % (len(cases) - len(failed), len(cases),
                                                ("; failed: " + ", ".join(failed)) if failed
                                                else ""))
    for problem in problems:
        print("batch: a failure outside its cases: " + problem)
    return 1 if problems else 0


# --- the slowest --------------------------------------------------------------------------

def slowest(args):
    build = Path(args.build)
    batches = []
    for times in build.glob("Testing/Batches/*/*/*/times.tsv"):
        run_file = times.with_name("run")
        run_id = run_file.read_text().strip() if run_file.exists() else ""
        batches.append((times.stat().st_mtime, run_id, times))
    # The last run's batches: those of the run that wrote the newest times.
    last = max(batches)[1] if batches else None
    cases = []
    for _, run_id, times in batches:
        if run_id != last:
            continue
        program = times.parent.parent.parent.name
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
    r.add_argument("--run", required=True, help="the ctest run's identity")
    r.add_argument("--case-limit", type=int, default=300)
    r.add_argument("--shuffle", action="store_true", help="the second order")
    r.add_argument("--program", default="", help="the program's name, which its seed is drawn from")
    r.add_argument("--cut", type=int, default=0,
                   help="how far the second order's batches are cut from the listed ones")
    r.add_argument("command", nargs="+")
    s = sub.add_parser("slowest")
    s.add_argument("build")
    s.add_argument("count", nargs="?", type=int, default=10)
    args = parser.parse_args()
    if args.mode == "run" and args.shuffle and not args.program:
        parser.error("--shuffle needs --program: the program's seed is drawn from its name")
    return {"discover": discover, "run": run, "slowest": slowest}[args.mode](args)


if __name__ == "__main__":
    sys.exit(main())
