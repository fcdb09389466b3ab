#!/usr/bin/env python3
"""Tests of scripts/check-includes on small trees written to a temporary folder."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(ROOT, "scripts", "check-includes")
REAL_RULES = os.path.join(ROOT, "include-rules")

_loader = importlib.machinery.SourceFileLoader("check_includes", CHECK)
check_includes = importlib.util.module_from_spec(importlib.util.spec_from_loader("check_includes", _loader))
_loader.exec_module(check_includes)


class Tree:
    def __init__(self, files, rules=None):
        self.dir = tempfile.mkdtemp(prefix="check-includes-")
        for path, text in files.items():
            full = os.path.join(self.dir, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        self.rules = os.path.join(self.dir, "include-rules")
        if rules is None:
            shutil.copy(REAL_RULES, self.rules)
        else:
            with open(self.rules, "w") as f:
                f.write(rules)

    def run(self):
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
            code = check_includes.main(["check-includes", self.dir, self.rules])
        shutil.rmtree(self.dir)
        return code, out.getvalue()


class RealRulesTest(unittest.TestCase):
    """The project's own rules file on fixtures with one include each."""

    cases = [
        # file, include line, refused?
        ("basekit/foundation/files/a.cpp", '#include "wirekit/sockets/socketbase.h"', True),
        ("basekit/foundation/files/a.cpp", '#include "xml/xmlnode.h"', True),
        ("basekit/foundation/files/a.cpp", '#include "platform/fs.h"', False),
        ("basekit/foundation/files/a.cpp", "#include <unistd.h>", True),
        ("basekit/foundation/files/a.cpp", "#include <sys/stat.h>", True),
        ("basekit/foundation/files/a.cpp", "#include <SDL.h>", True),
        ("basekit/foundation/files/a.cpp", "#include <openssl/ssl.h>", True),
        ("basekit/foundation/files/a.cpp", "#include <cstdio>", False),
        ("basekit/foundation/files/a.cpp", "#include <string.h>", False),
        ("platform/a.cpp", "#include <sys/stat.h>", False),
        ("platform/a.cpp", '#include "basekit/foundation/logging/log.h"', True),
        ("xml/a.cpp", '#include "basekit/foundation/logging/log.h"', False),
        ("xml/a.cpp", '#include "wirekit/sockets/socketbase.h"', True),
        ("xml/a.cpp", "#include <expat.h>", False),
        ("wirekit/sockets/a.cpp", "#include <openssl/ssl.h>", False),
        ("wirekit/http/a.cpp", "#include <openssl/ssl.h>", True),
        ("db/a.cpp", '#include "xml/xmlnode.h"', True),
        ("timer/a.cpp", '#include "db/database.h"', True),
        ("common/a.cpp", '#include "db/database.h"', False),
        ("common/a.cpp", "#include <bzlib.h>", False),
        ("common/a.cpp", '#include "lobbykit/lobby.h"', True),
        ("membernote/a.cpp", '#include "basekit/foundation/logging/log.h"', True),
        ("patchrun/a.cpp", '#include "wirekit/sockets/socketbase.h"', True),
        ("tests/xml/a_test.cpp", '#include "wirekit/sockets/socketbase.h"', True),
        ("tests/xml/a_test.cpp", '#include "tests/support/testenv.h"', False),
        ("tests/xml/a_test.cpp", "#include <unistd.h>", False),
    ]

    def test_table(self):
        for path, line, refused in self.cases:
            with self.subTest(path=path, line=line):
                code, out = Tree({path: "// fixture\n" + line + "\n"}).run()
                self.assertEqual(code, 1 if refused else 0, out)
                if refused:
                    self.assertIn(path + ":2:", out)

    def test_new_top_folder_needs_rules(self):
        code, out = Tree({"newlib/a.cpp": "#include <cstdio>\n"}).run()
        self.assertEqual(code, 1)
        self.assertIn("newlib/a.cpp:1: no section", out)

    def test_project_tree_passes(self):
        done = subprocess.run([sys.executable, CHECK, ROOT, REAL_RULES], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)


class RuleSemanticsTest(unittest.TestCase):
    RULES = """
[lib]
+lib +base
+<zlib.h>
[lib/inner]
-base/private
[lib/inner/special.cpp]
+base/private/ok.h
+<sys/*>
[base]
+base
"""

    def check(self, files):
        return Tree(files, self.RULES).run()

    def test_deeper_section_overrides(self):
        code, out = self.check({
            "base/x.h": "", "base/private/p.h": "", "base/private/ok.h": "",
            "lib/a.cpp": '#include "base/private/p.h"\n',
            "lib/inner/b.cpp": '#include "base/x.h"\n#include "base/private/p.h"\n',
            "lib/inner/special.cpp": '#include "base/private/ok.h"\n#include <sys/stat.h>\n',
        })
        self.assertEqual(code, 1)
        self.assertEqual(out.splitlines(), [
            'lib/inner/b.cpp:2: "base/private/p.h" is in a layer that this folder may not include'])

    def test_relative_quoted_include_is_resolved(self):
        code, out = self.check({"base/x.h": "", "lib/y.h": "", "lib/a.cpp": '#include "y.h"\n',
                                "base/b.cpp": '#include "x.h"\n#include "../lib/y.h"\n'})
        self.assertEqual(code, 1)
        self.assertEqual(out.splitlines(), ['base/b.cpp:2: "../lib/y.h" is in a layer that this folder may not include'])

    def test_header_patterns(self):
        code, out = self.check({"lib/a.cpp": "#include <zlib.h>\n# include <vector>\n#include <zlib2.h>\n",
                                "base/b.cpp": "#include <zlib.h>\n"})
        self.assertEqual(code, 1)
        self.assertEqual([l.split(" ")[0] for l in out.splitlines()], ["base/b.cpp:1:", "lib/a.cpp:3:"])

    def test_malformed_rules(self):
        for rules in ["+lib\n", "[a]\nlib\n", "[a]\n+<x\n", "[a]\n[a]\n"]:
            with self.subTest(rules=rules):
                code, _ = Tree({"a/x.cpp": ""}, rules).run()
                self.assertEqual(code, 2)


if __name__ == "__main__":
    unittest.main()
