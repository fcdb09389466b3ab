#!/usr/bin/env python3
"""Tests of scripts/run: where it ends before it builds anything (without a
display it says so and points to --auto; --again without an earlier run),
and what it tells the person at the end of a run, with the build, the
casino's programs and the desktop tools stood in for (nginx, openssl and
Xvfb are the real ones). The run's build folder is a temporary one."""
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import textwrap
import time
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


def write(path, text, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(textwrap.dedent(text).lstrip())
    if executable:
        os.chmod(path, stat.S_IRWXU)


def read(path):
    with open(path) as f:
        return f.read()


class RunScriptEndTest(unittest.TestCase):
    """A run whose installer (a stand-in) writes the log lines of what the
    person did. Stood in for: the build (cmake), the releases, the
    packer, fakecasino, the installer, xdotool and import (the display's
    windows) and sleep (a hundredth of a second, so that the script's waits
    pass quickly)."""

    def setUp(self):
        self.build = tempfile.mkdtemp(prefix="run-script-")
        self.addCleanup(shutil.rmtree, self.build, True)
        b = self.build
        tools = os.path.join(b, "tools")
        for tool in ("cmake", "import"):
            write(os.path.join(tools, tool), "#!/bin/sh\nexit 0\n", True)
        write(os.path.join(tools, "sleep"), "#!/bin/sh\nexec /usr/bin/sleep 0.01\n", True)
        # Every window search finds window 1; every other call works.
        write(os.path.join(tools, "xdotool"),
              "#!/bin/sh\n[ \"$1\" = search ] && echo 1\nexit 0\n", True)
        write(os.path.join(b, "CMakeCache.txt"), "CASINO_LOG_ACCESS_CODE:STRING=code\n")
        write(os.path.join(b, "bin", "packer"), "#!/bin/sh\nexit 0\n", True)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        write(os.path.join(b, "bin", "fakecasino"),
              "#!/bin/sh\necho 'fakecasino: application server on 127.0.0.1:%d'\nexec /usr/bin/sleep 60\n" % port,
              True)
        for folder in ("tests/roads/release2", "tests/roads/broken"):
            os.makedirs(os.path.join(b, folder))
        releases = os.path.join(b, "demo-releases")
        for release in ("r1", "r2", "r2b"):
            for name in ("srvmap.lst", "srvmap.lst.lzss"):
                write(os.path.join(releases, "www", "filemap", release, name), "map\n")
        write(os.path.join(releases, "www", "license.html"), "<p>terms</p>\n")
        write(os.path.join(releases, "bootstrap", "xrs", "config_common_main.xrs"),
              "{ = Config\n KEYCODE_MANDATORY = FALSE\n}\n")
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(BUILD_DIR=b, DISPLAY=":4242", PATH=tools + ":" + os.environ.get("PATH", ""))

    def run_with_installer(self, lines, *arguments):
        """Runs scripts/run with an installer that logs these lines (and
        registers a player at the casino) and ends with 1; the script's
        exit code and output."""
        log = "".join("20261217 120000: %s\n" % line for line in lines)
        installer = os.path.join(self.build, "demo-releases", "bootstrap", "setupwiz")
        write(installer, "#!/bin/sh\nmkdir -p logs\ncat >> logs/log.txt <<'EOF'\n%sEOF\n"
              "echo 'request APPMODUser.Create' >> ../requests.log\nexit 1\n" % log, True)
        try:
            result = subprocess.run([RUN, *arguments], env=self.env, capture_output=True, text=True, timeout=240)
        except subprocess.TimeoutExpired:
            self.fail("scripts/run did not end")
        return result.returncode, result.stdout + result.stderr

    def test_a_person_who_left_the_installation_is_told_so(self):
        code, out = self.run_with_installer(
            ["installer.exitinstallerview - INFO LEAVE",
             "installer.installerpresentation - INFO Tick: the player leaves the installation",
             "installer.installerpresentation - INFO ShutDown: Shutting down installer"])
        self.assertEqual(code, 0, out)
        self.assertIn("run: you left the installation; nothing was started. The demo casino stops\n", out)
        self.assertNotIn("without starting the casino", out)

    def test_auto_says_that_it_leaves_the_lobby_by_itself(self):
        code, out = self.run_with_installer(
            ["common.connection - INFO Allowed to login",
             "common.downloader - INFO WaitingForFileValidation(): Validation successful",
             "installer.newplayerview - INFO NEXT",
             "casino.main - INFO Main: the casino host starts (process 4242)",
             "casino.views - INFO LobbyViews: the lobby shows",
             "casino.views - INFO LobbyViews: the exit question shows",
             "casino.views - INFO LobbyViews: the player leaves the casino",
             "casino.main - INFO Main: the casino host ends (exit code 0)"], "--auto")
        self.assertEqual(code, 0, out)
        self.assertIn("run: the lobby is up; --auto leaves it by itself\n", out)
        self.assertNotIn("Ctrl-C here", out)

    def test_a_second_run_while_one_is_up_says_so_and_changes_nothing(self):
        """A first run whose installer waits; --again and a plain run
        meanwhile end at once with 75 and leave the running servers, their
        output and their ports as they were."""
        b = self.build
        run = os.path.join(b, "demo-run")
        installer = os.path.join(b, "demo-releases", "bootstrap", "setupwiz")
        write(installer, "#!/bin/sh\ntouch started\nwhile [ ! -e go ]; do /usr/bin/sleep 0.05; done\nexit 1\n", True)
        first = subprocess.Popen([RUN], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        started = os.path.join(run, "casino", "started")
        try:
            for _ in range(1200):
                if os.path.exists(started) or first.poll() is not None:
                    break
                time.sleep(0.05)
            self.assertTrue(os.path.exists(started), "the first run's installer did not start")
            kept = {name: read(os.path.join(run, name)) for name in ("fakecasino.out", "ports")}
            ports = dict(line.split("=") for line in kept["ports"].split())
            for arguments in (["--again"], []):
                result = subprocess.run([RUN, *arguments], env=self.env, capture_output=True, text=True,
                                        timeout=60)
                out = result.stdout + result.stderr
                self.assertEqual(result.returncode, 75, out)
                self.assertIn("run: the demo casino is already running in %s; nothing of it was changed.\n" % run,
                              out)
                self.assertIn("https://127.0.0.1:%s" % ports["port"], out)
                self.assertIn("kill %d" % first.pid, out)
                self.assertNotIn("the installer starts", out)
                for name, text in kept.items():
                    self.assertEqual(read(os.path.join(run, name)), text, name)
                self.assertTrue(os.path.exists(started), "the running installation was removed")
            self.assertIsNone(first.poll(), "the running demo casino was stopped")
        finally:
            open(os.path.join(run, "casino", "go"), "w").close()
            out, _ = first.communicate(timeout=120)
        self.assertEqual(first.returncode, 3, out)


if __name__ == "__main__":
    unittest.main()
