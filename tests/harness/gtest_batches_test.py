#!/usr/bin/env python3
"""Tests of the batch runner (tests/common/gtest_batches.py).

    gtest_batches_test.py --probe PROBE_EXE
    gtest_batches_test.py --shared CASE_A:CASE_B -- COMMAND...

With --probe: the runner against a program whose cases pass, fail, crash, hang, skip and fail at
exit (BatchProbe.cpp); ctest itself reads the file that discovery writes. With --shared: the two
cases run one after the other in one process, as a batch runs them, and both must pass: the
first leaves its marks on what the cases of a program share, the second finds none of them.
"""
import argparse
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
RUNNER = HERE.parent / "common" / "gtest_batches.py"
RESULT = HERE.parent / "common" / "gtest-case-result"
ARGS = None


def run_batch(folder, cases, command, case_limit=300):
    case_file = Path(folder) / "cases"
    case_file.write_text("\n".join(cases) + "\n")
    results = Path(folder) / "results"
    done = subprocess.run([sys.executable, str(RUNNER), "run", "--cases", str(case_file),
                           "--results", str(results), "--case-limit", str(case_limit), "--"] +
                          command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    return done.returncode, done.stdout.decode("utf-8", "replace"), results


def case_result(results, cases, name):
    """What ctest's test of the case prints and its exit status."""
    done = subprocess.run(["/bin/sh", str(RESULT), str(results), str(cases.index(name)), name],
                          stdout=subprocess.PIPE, timeout=60)
    return done.returncode, done.stdout.decode("utf-8", "replace")


class RunnerTest(unittest.TestCase):
    def setUp(self):
        if not ARGS.probe:
            self.skipTest("needs --probe")

    def test_each_case_ends_as_it_ended_and_the_rest_go_on(self):
        cases = ["Probe.Passes", "Probe.Fails", "Probe.Crashes", "Probe.Hangs", "Probe.Skips",
                 "Probe.PassesAfterTheOthers", "Probe/ProbeValues.FailsWithItsValue/0"]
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
            self.assertIn("batch: 3 of 7 cases passed; failed: Probe.Fails, Probe.Crashes, "
                          "Probe.Hangs, Probe/ProbeValues.FailsWithItsValue/0", output)

    def test_a_program_that_fails_as_it_exits_fails_its_batch(self):
        cases = ["Probe.Passes", "Probe.PassesButTheProgramFailsAtExit"]
        with tempfile.TemporaryDirectory() as folder:
            code, output, results = run_batch(folder, cases, [ARGS.probe])
            self.assertEqual(code, 1, output)
            self.assertIn("every case had ended, but the test program then failed (exit code 3)",
                          output)
            for name in cases:
                self.assertEqual(case_result(results, cases, name)[0], 0)

    def test_a_case_without_a_result_fails_naming_itself(self):
        with tempfile.TemporaryDirectory() as folder:
            code, printed = case_result(folder, ["Probe.Passes"], "Probe.Passes")
            self.assertEqual(code, 1)
            self.assertIn("no result for Probe.Passes", printed)

    def discover(self, folder, exe, *more):
        out = Path(folder) / "cases.cmake"
        subprocess.run([sys.executable, str(RUNNER), "discover", "--name", "probe", "--exe", exe,
                        "--out", str(out), "--results", str(Path(folder) / "results"),
                        "--workdir", folder] + list(more), check=True, timeout=120)
        (Path(folder) / "CTestTestfile.cmake").write_text("include(%s)\n" % out)
        listing = subprocess.run(["ctest", "-N", "-V"], cwd=folder, stdout=subprocess.PIPE,
                                 timeout=120, check=True).stdout.decode()
        return out.read_text(), re.findall(r"Test +#\d+: (\S+)", listing)

    def test_ctest_lists_every_case_by_name_beside_its_batches(self):
        with tempfile.TemporaryDirectory() as folder:
            text, names = self.discover(folder, ARGS.probe, "--batch-cases", "2",
                                        "--alone", "Crash", "--fixtures=first;second")
            listed = subprocess.run([ARGS.probe, "--gtest_list_tests"], stdout=subprocess.PIPE,
                                    check=True).stdout.decode()
            cases, suite = [], None
            for line in listed.splitlines():
                if line.startswith("  "):
                    cases.append(suite + "." + line.split("#")[0].strip())
                elif line.strip():
                    suite = line.split("#")[0].strip().rstrip(".")
            self.assertEqual(sorted(n for n in names if not n.startswith("probe:")), sorted(cases))
            # Two to a batch, the crash alone.
            self.assertEqual([n for n in names if n.startswith("probe:")],
                             ["probe:%d/5" % i for i in range(1, 6)])
            self.assertEqual((Path(folder) / "results" / "2.cases").read_text(),
                             "Probe.Crashes\n")
            self.assertEqual(text.count("FIXTURES_REQUIRED [=[first;second]=]"), 5)

    def test_a_program_that_cannot_list_its_cases_gives_a_failing_test(self):
        with tempfile.TemporaryDirectory() as folder:
            _, names = self.discover(folder, "/bin/false")
            self.assertEqual(names, ["probe:listing"])
            failed = subprocess.run(["ctest", "--output-on-failure"], cwd=folder,
                                    stdout=subprocess.PIPE, timeout=120)
            self.assertNotEqual(failed.returncode, 0)
            self.assertIn(b"its cases could not be listed", failed.stdout)


class SharedSetUpTest(unittest.TestCase):
    def setUp(self):
        if not ARGS.shared:
            self.skipTest("needs --shared")

    def test_a_case_leaves_nothing_to_the_next(self):
        cases = ARGS.shared.split(":")
        with tempfile.TemporaryDirectory() as folder:
            code, output, results = run_batch(folder, cases, ARGS.command)
            self.assertEqual(code, 0, output)
            for name in cases:
                status, printed = case_result(results, cases, name)
                self.assertEqual(status, 0, printed)
            # Both ran in the one process.
            self.assertEqual(output.count("[==========] Running 2 tests"), 1, output)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe")
    parser.add_argument("--shared")
    parser.add_argument("command", nargs="*")
    ARGS, rest = parser.parse_known_args()
    if ARGS.probe:
        ARGS.probe = str(Path(ARGS.probe).resolve())
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
