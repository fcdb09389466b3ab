#!/usr/bin/env python3
"""The groups of CASINO_UNITY and the check of CASINO_UNITY_ALONE (cmake/unity.cmake)
on a project of their own, in a temporary folder: a file that names a declaration
which only the file before it in its unit includes.

Arguments: the C++ compiler to build with and the cmake program."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
COMPILER = sys.argv.pop(1) if len(sys.argv) > 1 else "c++"
CMAKE = sys.argv.pop(1) if len(sys.argv) > 1 else "cmake"

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(UnityAlone CXX)
include("{root}/cmake/unity.cmake")
set(FILES first.cpp second.cpp third.cpp)
list(TRANSFORM FILES PREPEND "${{CMAKE_CURRENT_SOURCE_DIR}}/" OUTPUT_VARIABLE sources)
add_executable(program ${{sources}})
casino_unity(program)
"""
FILES = {
    "shared.h": "#pragma once\nint Shared();\n",
    "first.cpp": '#include "shared.h"\nint First() { return Shared(); }\n',
    # Names Shared() without including its header: only the unit gives it.
    "second.cpp": "int Second() { return Shared() + 1; }\n",
    "third.cpp": '#include "shared.h"\nint First();\nint Second();\nint Shared() { return 1; }\n'
    "int main() { return First() + Second() == 3 ? 0 : 1; }\n",
}


class UnityAloneTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="unity-alone-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.source = os.path.join(self.dir, "source")
        self.build = os.path.join(self.dir, "build")
        os.makedirs(self.source)
        with open(os.path.join(self.source, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT.format(root=ROOT))
        for name, text in FILES.items():
            with open(os.path.join(self.source, name), "w") as f:
                f.write(text)

    def run_(self, *command):
        done = subprocess.run(command, cwd=self.dir, capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    def configure(self, alone):
        code, out = self.run_(CMAKE, "-S", self.source, "-B", self.build, "-G", "Ninja",
                              "-DCMAKE_CXX_COMPILER=" + COMPILER, "-DCASINO_UNITY=ON",
                              "-DCASINO_UNITY_ALONE=" + ("ON" if alone else "OFF"))
        self.assertEqual(code, 0, out)

    def build_(self):
        return self.run_(CMAKE, "--build", self.build)

    def test_a_file_that_compiles_only_in_its_unit_fails_the_build_where_it_is_written(self):
        self.configure(alone=False)
        code, out = self.build_()
        self.assertEqual(code, 0, "the unit hides the missing include:\n" + out)

        self.configure(alone=True)
        code, out = self.build_()
        self.assertNotEqual(code, 0, out)
        self.assertIn("second.cpp", out)
        self.assertIn("Shared", out)
        for name in ("first.cpp", "third.cpp"):
            self.assertNotIn(name + ":", out, "only the file without its include fails")

        # With its include the check passes and stays done.
        with open(os.path.join(self.source, "second.cpp"), "w") as f:
            f.write('#include "shared.h"\n' + FILES["second.cpp"])
        code, out = self.build_()
        self.assertEqual(code, 0, out)
        code, out = self.build_()
        self.assertEqual(code, 0, out)
        self.assertIn("no work to do", out)


if __name__ == "__main__":
    unittest.main()
