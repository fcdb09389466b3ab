#!/usr/bin/env python3
"""Tests of scripts/run where it ends before it builds anything: without a
display (it says so and points to --auto) and --again without an earlier
run. The run's build folder is a temporary one; nothing is written there."""
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RUN = os.path.join(ROOT, "scripts", "run")


class RunScriptTest(unittest.TestCase):
    def setUp(self):
        self.build = tempfile.mkdtemp(prefix="run-script-")
        self.addCleanup(shutil.rmtree, self.build, True)

    def run_script(self, *arguments):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["BUILD_DIR"] = self.build
        try:
            return subprocess.run([RUN, *arguments], env=env, capture_output=True, text=True, timeout=120)
        except subprocess.TimeoutExpired:
            self.fail("scripts/run went on for minutes instead of saying what is missing")

    def test_without_a_display_it_says_so_and_builds_nothing(self):
        result = self.run_script()
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("run: no display to show the casino's windows on (DISPLAY is not set).\n", result.stdout)
        self.assertIn("run scripts/run --auto", result.stdout)
        self.assertEqual(os.listdir(self.build), [])

    def test_again_without_an_earlier_run_says_so(self):
        result = self.run_script("--again")
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("run: no casino installed by an earlier run in %s/demo-run" % self.build, result.stdout)
        self.assertEqual(os.listdir(self.build), [])


if __name__ == "__main__":
    unittest.main()
