#!/usr/bin/env python3
"""Tests of the batch runner (tests/common/gtest_batches.py, cmake/MolvexBatches.cmake).

    gtest_batches_test.py --probe PROBE_EXE [--deadline-probe EXE] [--leak-probe EXE]
    gtest_batches_test.py --shared CASE_A:CASE_B -- COMMAND...

With --probe: the runner against a program whose cases pass, fail, crash, hang, skip, fail at
exit, lean on each other, fail outside any case or belong to a typed suite, a disabled one among
them (BatchProbe.cpp), and against listings of suites of given sizes that a script prints;
ctest itself reads the file that discovery writes. --deadline-probe: a Qt program whose suite
set-ups are slow, under its own deadline (DeadlineProbe.cpp). --leak-probe: a program whose cases leak the token into
the log (LogLeakProbe.cpp). With --shared: the two cases run one after the other in one
process, as a batch runs them, and both must pass: the first leaves its marks on what the cases
of a program share, the second finds none of them; and of what a run's processes share, the
process leaves only what the drivers compiled.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
RUNNER = HERE.parent / "common" / "gtest_batches.py"
RESULT = HERE.parent / "common" / "gtest-case-result"
BATCHES_CMAKE = HERE.parent.parent / "cmake" / "MolvexBatches.cmake"
RUN = "this-run"
ARGS = None


def environment(env=None):
    """This environment with env's variables, and the order only as env gives it: a run in the
    second order (the sanitizer stage's) would hand its own to every run it starts."""
    inherited = {name: value for name, value in os.environ.items()
                 if name not in ("MOLVEX_TEST_ORDER", "MOLVEX_TEST_SEED")}
    return dict(inherited, **(env or {}))


def run_batch(folder, cases, command, case_limit=300, shuffle=False, env=None, run=RUN,
              program="probe"):
    case_file = Path(folder) / "cases"
    case_file.write_text("\n".join(cases) + "\n")
    results = Path(folder) / "results"
    second = ["--shuffle", "--program", program] if shuffle else []
    done = subprocess.run([sys.executable, str(RUNNER), "run", "--cases", str(case_file),
                           "--results", str(results), "--case-limit", str(case_limit),
                           "--run", run] + second + ["--"] + command,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600,
                          env=environment(env))
    return done.returncode, done.stdout.decode("utf-8", "replace"), results


def gtest_seed(output):
    """The seed gtest itself says it shuffled with."""
    found = re.findall(r"Randomizing tests' orders with a seed of (\d+) ", output)
    assert len(found) == 1, output
    return int(found[0])


def ran(output):
    return re.findall(r"\[ RUN      \] (\S+)", output)


def batch_files(folder, order):
    """The cases of each batch of an order, as discovery wrote them."""
    results = Path(folder) / "results" / order
    return [(results / ("%d.cases" % index)).read_text().split()
            for index in range(1, len(list(results.glob("*.cases"))) + 1)]


def case_result(results, cases, name, run=RUN):
    """What ctest's test of the case prints and its exit status."""
    done = subprocess.run(["/bin/sh", str(RESULT), str(results), str(cases.index(name)), name,
                           run], stdout=subprocess.PIPE, timeout=60)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def ctest(folder, *arguments, env=None):
    done = subprocess.run(["ctest"] + list(arguments), cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=300, env=environment(env))
    return done.returncode, done.stdout.decode("utf-8", "replace")


def listed_tests(folder, env=None):
    code, listing = ctest(folder, "-N", "-V", env=env)
    assert code == 0, listing
    return re.findall(r"Test +#\d+: (\S+)", listing)


def ctest_verdicts(said):
    """The cases' verdicts in ctest's output, by name, and what each printed after it, without
    the batches'."""
    verdicts, outputs, current = {}, {}, None
    for line in said.splitlines():
        ended = re.match(r"\s*\d+/\d+ Test +#\d+: (\S+) \.+\s*(.*?)\s+[\d.]+ sec$", line)
        if ended:
            current = None if ended.group(1).startswith("probe:") else ended.group(1)
            if current:
                verdicts[current], outputs[current] = ended.group(2), ""
        elif current:
            outputs[current] += line + "\n"
    return verdicts, outputs


class RunnerTest(unittest.TestCase):
    def setUp(self):
        if not ARGS.probe:
            self.skipTest("needs --probe")

    def test_each_case_ends_as_it_ended_and_the_rest_go_on(self):
        cases = ["Probe.Passes", "Probe.Fails", "Probe.Crashes", "Probe.Hangs", "Probe.Skips",
                 "Probe.PassesAfterTheOthers", "Probe/ProbeValues.FailsWithItsValue/0",
                 "ProbeTyped/0.FailsWithItsSize", "ProbeTyped/1.FailsWithItsSize"]
        with tempfile.TemporaryDirectory() as folder:
            code, output, results = run_batch(folder, cases, [ARGS.probe], case_limit=3)
            self.assertEqual(code, 0, output)
            expected = {
                "Probe.Passes": (0, "the probe passes"),
                "Probe.Fails": (1, "the probe fails here"),
                "Probe.Crashes": (1, "the test program ended (signal SIGABRT) during or before "
                                     "Probe.Crashes"),
                "Probe.Hangs": (1, "Probe.Hangs ran past its limit of 3 s"),
                "Probe.Skips": (0, "[  SKIPPED ] Probe.Skips"),
                "Probe.PassesAfterTheOthers": (0, "the probe passes again"),
                "Probe/ProbeValues.FailsWithItsValue/0": (1, "the probe fails with 7"),
                "ProbeTyped/0.FailsWithItsSize": (1, "the probe fails with size 1"),
                "ProbeTyped/1.FailsWithItsSize": (1, "the probe fails with size 4"),
            }
            for name, (status, text) in expected.items():
                with self.subTest(name):
                    got, printed = case_result(results, cases, name)
                    self.assertEqual(got, status, printed)
                    self.assertIn(text, printed)
                    # Only the crash and the hang end otherwise than by gtest's own word.
                    self.assertEqual("the test program ended" in printed or
                                     "ran past its limit" in printed,
                                     name in ("Probe.Crashes", "Probe.Hangs"), printed)
            # What a crashed case printed before it crashed stays with it.
            self.assertIn("the probe is about to crash",
                          case_result(results, cases, "Probe.Crashes")[1])
            times = (results / "times.tsv").read_text().splitlines()
            self.assertEqual([line.split("\t")[0] for line in times], cases)
            self.assertIn("batch: 3 of 9 cases passed; failed: Probe.Fails, Probe.Crashes, "
                          "Probe.Hangs, Probe/ProbeValues.FailsWithItsValue/0, "
                          "ProbeTyped/0.FailsWithItsSize, ProbeTyped/1.FailsWithItsSize", output)

    def test_a_program_that_fails_as_it_exits_fails_its_batch(self):
        cases = ["Probe.Passes", "Probe.PassesButTheProgramFailsAtExit"]
        with tempfile.TemporaryDirectory() as folder:
            code, output, results = run_batch(folder, cases, [ARGS.probe])
            self.assertEqual(code, 1, output)
            self.assertIn("every case had ended, but the test program then failed (exit code 3)",
                          output)
            for name in cases:
                self.assertEqual(case_result(results, cases, name)[0], 0)

    def test_a_failure_outside_the_cases_fails_the_batch_by_name_while_a_case_fails(self):
        rows = [
            ("the environment's tear-down", ["Probe.Passes", "Probe.Fails"],
             {"MOLVEX_PROBE_TEAR_DOWN_FAILS": "1"},
             "the environment's tear-down failed:\n", "the probe's environment fails in its "
                                                      "tear-down"),
            ("a suite's tear-down", ["ProbeSuiteTearDown.Passes", "Probe.Fails"], {},
             "suite ProbeSuiteTearDown failed in its tear-down", ""),
        ]
        for where, cases, env, named, said in rows:
            with self.subTest(where), tempfile.TemporaryDirectory() as folder:
                code, output, results = run_batch(folder, cases, [ARGS.probe], env=env)
                self.assertEqual(code, 1, output)
                self.assertIn("batch: a failure outside its cases: " + named, output)
                self.assertIn(said, output)
                self.assertEqual(case_result(results, cases, cases[0])[0], 0)
                self.assertEqual(case_result(results, cases, "Probe.Fails")[0], 1)

    def test_a_case_without_a_result_fails_naming_itself(self):
        with tempfile.TemporaryDirectory() as folder:
            code, printed = case_result(folder, ["Probe.Passes"], "Probe.Passes")
            self.assertEqual(code, 1)
            self.assertIn("no result for Probe.Passes", printed)

    def test_a_result_that_its_batch_did_not_write_in_this_run_fails_its_case(self):
        cases = ["Probe.Passes"]
        rows = [
            ("its batch did not run in this run", None,
             "no result for Probe.Passes from this run: its batch did not run in this ctest run"),
            # The seed is refused before any case runs.
            ("its batch stopped before its cases", {"MOLVEX_TEST_SEED": "0"},
             "no result for Probe.Passes: its batch did not report it"),
        ]
        for what, again, said in rows:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                code, output, results = run_batch(folder, cases, [ARGS.probe], run="an-earlier-run")
                self.assertEqual(code, 0, output)
                self.assertEqual(case_result(results, cases, cases[0], run="an-earlier-run")[0], 0)
                if again:
                    run_batch(folder, cases, [ARGS.probe], shuffle=True, env=again)
                code, printed = case_result(results, cases, cases[0])
                self.assertEqual(code, 1, printed)
                self.assertIn(said, printed)

    def test_each_program_draws_its_own_seed_from_the_run_seed(self):
        cases = ["Probe.Passes", "Probe.Skips", "ProbeOrder.LeavesAMark"]
        programs = ["test_core_mesh", "test_app_main_window"]
        for run_seed in ("1", "4242", "99999"):
            with self.subTest(run_seed), tempfile.TemporaryDirectory() as folder:
                seeds = {}
                for program in programs:
                    code, output, _ = run_batch(folder, cases, [ARGS.probe], shuffle=True,
                                                env={"MOLVEX_TEST_SEED": run_seed},
                                                program=program)
                    self.assertEqual(code, 0, output)
                    seeds[program] = gtest_seed(output)
                    self.assertIn("each process shuffles its cases with seed %d, the program's "
                                  "own, drawn from the run's seed %s and the program's name "
                                  "(MOLVEX_TEST_ORDER=shuffled MOLVEX_TEST_SEED=%s replays the "
                                  "order)" % (seeds[program], run_seed, run_seed), output)
                self.assertNotEqual(seeds[programs[0]], seeds[programs[1]], seeds)

    def test_the_run_seed_replays_the_order(self):
        cases = ["Probe.Passes", "Probe.Skips", "Probe.PassesAfterTheOthers",
                 "ProbeOrder.LeavesAMark", "ProbeOrder.PassesOnlyAfterTheMark",
                 "ProbeTyped/0.FailsWithItsSize", "ProbeTyped/1.FailsWithItsSize"]
        with tempfile.TemporaryDirectory() as folder:
            # Without a seed given, every batch of a run draws the same one from the run's
            # identity and names it.
            noted = set()
            for program in ("probe", "another_probe"):
                _, output, _ = run_batch(folder, cases, [ARGS.probe], shuffle=True,
                                         env={"MOLVEX_TEST_SEED": ""}, program=program)
                noted.update(re.findall(r"drawn from the run's seed (\d+) ", output))
            self.assertEqual(len(noted), 1, noted)
            run_seed = noted.pop()
            orders = set()
            for again in ({"MOLVEX_TEST_SEED": ""}, {"MOLVEX_TEST_SEED": run_seed}):
                _, output, _ = run_batch(folder, cases, [ARGS.probe], shuffle=True, env=again,
                                         run="another-run" if again["MOLVEX_TEST_SEED"] else RUN)
                orders.add(tuple(ran(output)))
            self.assertEqual(len(orders), 1, orders)
            self.assertEqual(sorted(orders.pop()), sorted(cases))

    def test_a_one_batch_program_run_as_listed_in_the_second_order_says_so(self):
        # Two cases of one suite: gtest's shuffle keeps their order for about half the seeds.
        cases = ["ProbeOrder.LeavesAMark", "ProbeOrder.PassesOnlyAfterTheMark"]
        kept = "the second order kept the listed order here: gtest's shuffle with seed %d ran " \
               "these 2 cases as they are listed"
        seen = set()
        for run_seed in range(1, 9):
            with self.subTest(run_seed=run_seed), tempfile.TemporaryDirectory() as folder:
                code, output, results = run_batch(folder, cases, [ARGS.probe], shuffle=True,
                                                  env={"MOLVEX_TEST_SEED": str(run_seed)})
                as_listed = ran(output) == cases
                seen.add(as_listed)
                said = kept % gtest_seed(output)
                self.assertEqual(code, 0, output)
                self.assertEqual(("batch: " + said) in output, as_listed, output)
                for name in cases:
                    printed = case_result(results, cases, name)[1]
                    self.assertTrue(printed.startswith("the second order: probe keeps the "
                                                       "listed order's batches"), printed)
                    self.assertEqual(said in printed, as_listed, printed)
        self.assertEqual(seen, {True, False})

    def discover(self, folder, exe, *more):
        out = Path(folder) / "cases.cmake"
        subprocess.run([sys.executable, str(RUNNER), "discover", "--name", "probe", "--exe", exe,
                        "--out", str(out), "--results", str(Path(folder) / "results"),
                        "--workdir", folder] + list(more), check=True, timeout=120,
                       stderr=subprocess.PIPE)
        (Path(folder) / "CTestTestfile.cmake").write_text("include(%s)\n" % out)
        return out.read_text()

    def probe_cases(self):
        """The probe's cases as gtest names them, and as ctest does."""
        listed = subprocess.run([ARGS.probe, "--gtest_list_tests"], stdout=subprocess.PIPE,
                                check=True).stdout.decode()
        cases, suite = [], None
        for line in listed.splitlines():
            if line.startswith("  "):
                cases.append(suite + "." + line.split("#")[0].strip())
            elif line.strip():
                suite = line.split("#")[0].strip().rstrip(".")
        shown = [re.sub(r"^(\w+)/(\d+)\.(\w+)$", r"\1.\3<\2>", name) for name in cases]
        return cases, shown

    def test_ctest_lists_every_case_by_name_beside_its_batches_in_each_order(self):
        cases, shown = self.probe_cases()
        self.assertIn("ProbeTyped.FailsWithItsSize<1>", shown)
        self.assertEqual((len(cases), cases[2], cases[12]),
                         (15, "Probe.Crashes", "DISABLED_ProbeTypedOff/0.RunsOnlyIfAsked"))
        rows = [
            # Two to a batch, the crash alone, the disabled cases (12 and 13) in none.
            ("listed", [(0, 1), (2,), (3, 4), (5, 6), (7, 8), (9, 10), (11, 14)]),
            # Cut one case later, the first case joining the last, the crash alone.
            ("shuffled", [(1, 3), (4, 5), (6, 7), (8, 9), (10, 11), (14, 0), (2,)]),
            ("alone", [(index,) for index in range(15) if index not in (12, 13)]),
        ]
        with tempfile.TemporaryDirectory() as folder:
            text = self.discover(folder, ARGS.probe, "--batch-cases", "2", "--alone", "Crash",
                                 "--fixtures=first;second")
            for order, batches in rows:
                with self.subTest(order):
                    names = listed_tests(folder, env={"MOLVEX_TEST_ORDER": order})
                    self.assertEqual(sorted(n for n in names if not n.startswith("probe:")),
                                     sorted(shown))
                    self.assertEqual([n for n in names if n.startswith("probe:")],
                                     ["probe:%d/%d" % (i, len(batches))
                                      for i in range(1, len(batches) + 1)])
                    for index, batch in enumerate(batches, 1):
                        self.assertEqual(
                            (Path(folder) / "results" / order / ("%d.cases" % index)).read_text(),
                            "".join(cases[position] + "\n" for position in batch))
            # Only the second order shuffles, with the program's name and its cut.
            self.assertEqual(text.count("--shuffle --program [=[probe]=] --cut 1"),
                             len(rows[1][1]))
            self.assertEqual(text.count("--shuffle"), len(rows[1][1]))
            self.assertEqual(text.count("FIXTURES_REQUIRED [=[first;second]=]"),
                             sum(len(batches) for _, batches in rows))
            code, said = ctest(folder, "-N", env={"MOLVEX_TEST_ORDER": "backwards"})
            self.assertNotEqual(code, 0)
            self.assertIn('MOLVEX_TEST_ORDER is "backwards": it is listed, shuffled, alone', said)

    def test_no_batch_of_the_second_order_holds_the_cases_of_a_listed_one(self):
        # (suites' sizes, cases to a batch, cases alone): a program of suites "S<i>" with cases
        # "C<j>", listed only.
        rows = [
            ("two whole batches", [3, 5], 4, None),
            ("three whole batches", [5, 4, 3], 4, None),
            ("one more than two batches", [4, 5], 4, None),
            ("one short of two batches", [7], 4, None),
            ("batches of two", [2, 2, 2], 2, None),
            ("twenty to a batch", [17, 9, 30], 20, None),
            ("one batch only", [2, 1], 4, None),
            ("one batch beside a case alone", [3, 2], 4, r"S0\.C1$"),
            ("cases alone among whole batches", [4, 6], 4, r"S1\.C[05]$"),
        ]
        for what, suites, batch_cases, alone in rows:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                names = ["S%d.C%d" % (suite, case) for suite, size in enumerate(suites)
                         for case in range(size)]
                program = Path(folder) / "lister"
                program.write_text("#!/bin/sh\ncat <<'EOF'\n%sEOF\n" % "".join(
                    "S%d.\n%s" % (suite, "".join("  C%d\n" % case for case in range(size)))
                    for suite, size in enumerate(suites)))
                program.chmod(0o755)
                self.discover(folder, str(program), "--batch-cases", str(batch_cases),
                              *(["--alone", alone] if alone else []))
                listed, second = batch_files(folder, "listed"), batch_files(folder, "shuffled")
                self.assertEqual(sorted(sum(second, [])), sorted(names))
                self.assertEqual(len(second), len(listed))
                alone_cases = [[name] for name in names if alone and re.search(alone, name)]
                self.assertTrue(all(batch in second for batch in alone_cases), second)
                shared = lambda batches: [set(batch) for batch in batches
                                          if batch not in alone_cases]
                if len(shared(listed)) > 1:
                    self.assertFalse([batch for batch in shared(second)
                                      if batch in shared(listed)], (listed, second))
                else:
                    self.assertEqual(shared(second), shared(listed))
                # No suite is scattered: its set-up is paid in at most one process more.
                for suite in range(len(suites)):
                    spans = [len([batch for batch in batches
                                  if any(name.startswith("S%d." % suite) for name in batch)])
                             for batches in (listed, second)]
                    self.assertLessEqual(spans[1], spans[0] + 1, (suite, listed, second))

    def test_a_case_leaning_on_its_neighbour_fails_in_the_second_order_for_every_seed(self):
        leaning = "ProbeOrder.PassesOnlyAfterTheMark"
        with tempfile.TemporaryDirectory() as folder:
            # Two to a batch: the leaning case and the one it leans on share one in the
            # listed order, among an even number of cases (where batches filled from the
            # listing's end are the listed ones again).
            self.discover(folder, ARGS.probe, "--batch-cases", "2", "--alone",
                          "Crashes|Hangs|FailsAtExit|TearDown|ProbeValues")
            self.assertIn(["ProbeOrder.LeavesAMark", leaning], batch_files(folder, "listed"))
            _, said = ctest(folder, "-R", "^ProbeOrder\\.", "--output-on-failure")
            self.assertEqual(ctest_verdicts(said)[0][leaning], "Passed", said)
            for seed in range(1, 13):
                with self.subTest(seed=seed):
                    _, said = ctest(folder, "-R", "^ProbeOrder\\.", "--output-on-failure",
                                    env={"MOLVEX_TEST_ORDER": "shuffled",
                                         "MOLVEX_TEST_SEED": str(seed)})
                    verdicts, outputs = ctest_verdicts(said)
                    self.assertEqual(verdicts[leaning], "***Failed", said)
                    self.assertIn("the probe found no mark", outputs[leaning])
                    self.assertIn("the second order: probe's batches are cut 1 case later than "
                                  "the listed order's", outputs[leaning])

    def test_a_case_passes_only_on_what_its_batch_wrote_in_the_same_ctest_run(self):
        with tempfile.TemporaryDirectory() as folder:
            self.discover(folder, ARGS.probe, "--alone", r"Probe\.Passes$")
            code, said = ctest(folder, "-R", r"^Probe\.Passes$", "--output-on-failure")
            self.assertEqual(code, 0, said)
            self.assertIn("100% tests passed, 0 tests failed out of 2", said)
            # Without its batch, the result the last run left is not read.
            code, said = ctest(folder, "-FA", ".*", "-R", r"^Probe\.Passes$",
                               "--output-on-failure")
            self.assertNotEqual(code, 0, said)
            self.assertIn("no result for Probe.Passes from this run", said)

    def test_a_typed_suite_runs_and_reports_each_case_under_its_name_in_each_order(self):
        # Each typed case's own failure, under the name ctest gives it; the disabled suite's
        # cases are listed and never run.
        printed = {"ProbeTyped.FailsWithItsSize<0>": "the probe fails with size 1",
                   "ProbeTyped.FailsWithItsSize<1>": "the probe fails with size 4"}
        disabled = ["DISABLED_ProbeTypedOff.RunsOnlyIfAsked<0>",
                    "DISABLED_ProbeTypedOff.RunsOnlyIfAsked<1>"]
        with tempfile.TemporaryDirectory() as folder:
            # Beside the cases that fail their batch, which ctest then leaves its cases unrun.
            self.discover(folder, ARGS.probe, "--alone",
                          r"Probe\.(Crashes|Hangs|PassesButTheProgramFailsAtExit)$|TearDown")
            for order in ("listed", "shuffled", "alone"):
                with self.subTest(order):
                    _, said = ctest(folder, "-R", "Typed", "--output-on-failure",
                                    env={"MOLVEX_TEST_ORDER": order})
                    verdicts, outputs = ctest_verdicts(said)
                    self.assertEqual(verdicts, dict(
                        [(name, "***Failed") for name in printed] +
                        [(name, "***Not Run (Disabled)") for name in disabled]), said)
                    for name, text in printed.items():
                        self.assertIn(text, outputs[name])
                        for other in set(printed.values()) - {text}:
                            self.assertNotIn(other, outputs[name])

    def test_a_program_that_cannot_list_its_cases_gives_a_failing_test_that_says_why(self):
        with tempfile.TemporaryDirectory() as folder:
            self.discover(folder, "/bin/false")
            self.assertEqual(listed_tests(folder), ["probe:listing"])
            code, said = ctest(folder, "--output-on-failure")
            self.assertNotEqual(code, 0)
            self.assertIn("its cases could not be listed", said)
            self.assertIn("listing the cases ended with exit code 1", said)

    def test_a_listing_that_failed_is_tried_again_when_ctest_next_starts(self):
        with tempfile.TemporaryDirectory() as folder:
            project, build = Path(folder) / "project", Path(folder) / "build"
            project.mkdir()
            (project / "CMakeLists.txt").write_text(
                "cmake_minimum_required(VERSION 3.16)\n"
                "project(probe NONE)\n"
                "set(MOLVEX_PYTHON [[%s]])\n"
                "include([[%s]])\n"
                "enable_testing()\n"
                "add_executable(probe IMPORTED)\n"
                "set_target_properties(probe PROPERTIES IMPORTED_LOCATION [[%s]])\n"
                "molvex_batch_tests(probe 20 \"Probe\\\\.(Crashes|Hangs)\")\n" % (
                    sys.executable, BATCHES_CMAKE, ARGS.probe))
            subprocess.run(["cmake", "-S", str(project), "-B", str(build)], check=True,
                           stdout=subprocess.PIPE, timeout=120)
            unlistable = {"MOLVEX_PROBE_UNLISTABLE": "1"}
            self.assertEqual(listed_tests(build, env=unlistable), ["probe:listing"])
            code, said = ctest(build, "--output-on-failure", env=unlistable)
            self.assertNotEqual(code, 0)
            self.assertIn("ended with exit code 2; the program printed:\nthe probe refuses to "
                          "list its cases", said)
            names = listed_tests(build)
            self.assertIn("Probe.Passes", names)
            self.assertIn("ProbeTyped.FailsWithItsSize<0>", names)
            self.assertNotIn("probe:listing", names)


class DeadlineTest(unittest.TestCase):
    def setUp(self):
        if not ARGS.deadline_probe:
            self.skipTest("needs --deadline-probe")

    def test_the_deadline_names_what_ran_long_before_the_runner_stops_it(self):
        # The deadline fires at 18 s from the program's start or the end of the case before;
        # the runner would stop the process at 20 s.
        limit = 20
        rows = [
            ("a set-up that hangs", ["ProbeSetUpHangs.Passes"],
             "the set-up of suite ProbeSetUpHangs ran past the limit of 18000 ms",
             "batch: a failure outside its cases: suite ProbeSetUpHangs failed in its set-up"),
            ("a case after a slow set-up", ["ProbeSlowSetUp.WaitsUntilCalledOff"],
             "the test ran past the limit of 18000 ms counted from the end of the test before",
             "batch: 0 of 1 cases passed"),
        ]
        for what, cases, said, batch in rows:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                _, output, results = run_batch(folder, cases, [ARGS.deadline_probe],
                                               case_limit=limit)
                self.assertIn(said, output)
                self.assertIn(batch, output)
                self.assertNotIn("ran past its limit of %d s" % limit, output)
                self.assertIn(said, case_result(results, cases, cases[0])[1])


class LogLeakTest(unittest.TestCase):
    def setUp(self):
        if not ARGS.leak_probe:
            self.skipTest("needs --leak-probe")

    def test_a_leak_fails_the_case_that_made_it(self):
        cases = ["ProbeLog.LeaksTheToken", "ProbeLog.LogsNothingSecret",
                 "ProbeLogSetUp.LogsNothingSecret"]
        with tempfile.TemporaryDirectory() as folder:
            code, output, results = run_batch(folder, cases, [ARGS.leak_probe])
            status, printed = case_result(results, cases, cases[0])
            self.assertEqual(status, 1, output)
            self.assertIn("token in: the probe logs SECRET", printed)
            for name in cases[1:]:
                self.assertEqual(case_result(results, cases, name)[0], 0, output)
            # A leak outside any case fails the environment's tear-down.
            self.assertEqual(code, 1, output)
            self.assertIn("batch: a failure outside its cases: the environment's tear-down "
                          "failed", output)
            self.assertIn("address in: the probe's suite logs /dl/photo.jpg", output)


class SharedSetUpTest(unittest.TestCase):
    def setUp(self):
        if not ARGS.shared:
            self.skipTest("needs --shared")

    def test_a_case_leaves_nothing_to_the_next(self):
        cases = ARGS.shared.split(":")
        with tempfile.TemporaryDirectory() as folder:
            cache = Path(folder) / "run-cache"
            cache.mkdir()
            code, output, results = run_batch(folder, cases, ARGS.command,
                                              env={"MOLVEX_TEST_CACHE": str(cache)})
            self.assertEqual(code, 0, output)
            for name in cases:
                status, printed = case_result(results, cases, name)
                self.assertEqual(status, 0, printed)
            # Both ran in the one process.
            self.assertEqual(output.count("[==========] Running 2 tests"), 1, output)
            # What the process shares with the run's other processes is only what the drivers
            # compiled: the shaders the window drew with are there, its web engine's profile
            # and its settings are not.
            self.assertEqual(sorted(entry.name for entry in cache.iterdir()),
                             ["mesa_shader_cache", "pocl"])
            self.assertTrue(any(entry.is_file() and entry.name != "index"
                                for entry in (cache / "mesa_shader_cache").rglob("*")))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe")
    parser.add_argument("--deadline-probe")
    parser.add_argument("--leak-probe")
    parser.add_argument("--shared")
    parser.add_argument("command", nargs="*")
    ARGS, rest = parser.parse_known_args()
    for name in ("probe", "deadline_probe", "leak_probe"):
        if getattr(ARGS, name):
            setattr(ARGS, name, str(Path(getattr(ARGS, name)).resolve()))
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
