#!/usr/bin/env python3
"""Tests of scripts/mark-exports on small headers."""
import importlib.machinery
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "mark-exports")

_loader = importlib.machinery.SourceFileLoader("mark_exports", SCRIPT)
mark_exports = importlib.util.module_from_spec(importlib.util.spec_from_loader("mark_exports", _loader))
_loader.exec_module(mark_exports)


def marked(code):
    with tempfile.NamedTemporaryFile("w", suffix=".h", delete=False) as f:
        f.write(code)
    try:
        return mark_exports.mark_file(f.name, "lib", "LIB_API")[1]
    finally:
        os.unlink(f.name)


class MarkExportsTest(unittest.TestCase):
    def test_marks_what_other_libraries_link_to(self):
        cases = [
            ("class A {\npublic:\n    void f();\n    struct Inner { int g(); };\n    friend void Peek(A&);\n};\n",
             "class LIB_API A {\npublic:\n    void f();\n    struct Inner { int g(); };\n    friend LIB_API void Peek(A&);\n};\n"),
            ("struct B final : public A { int x; };\n", "struct LIB_API B final : public A { int x; };\n"),
            ("template <class T, int N = (1 > 0)>\nclass C { T t[N]; };\n",
             "template <class T, int N = (1 > 0)>\nclass LIB_API C { T t[N]; };\n"),
            ("int f(int a = g(1));\n", "LIB_API int f(int a = g(1));\n"),
            ("inline int f() { static int n; return ++n; }\n", "LIB_API inline int f() { static int n; return ++n; }\n"),
            ("template <class T>\nT Max(T a, T b) { return a < b ? b : a; }\n",
             "template <class T>\nLIB_API T Max(T a, T b) { return a < b ? b : a; }\n"),
            ("[[noreturn]] void Fail();\n", "[[noreturn]] LIB_API void Fail();\n"),
            ("std::ostream& operator<<(std::ostream& out, const A& a);\n",
             "LIB_API std::ostream& operator<<(std::ostream& out, const A& a);\n"),
            ("extern Globals* glb;\n", "LIB_API extern Globals* glb;\n"),
            ("inline std::string name = \"x\";\n", "LIB_API inline std::string name = \"x\";\n"),
            ("template <>\nbool C<int>::Send(const char* p);\n", "template <>\nLIB_API bool C<int>::Send(const char* p);\n"),
            ("class M {\n    friend bool operator<(const M& a, const M& b);\n    friend class N;\n};\n",
             "class LIB_API M {\n    friend LIB_API bool operator<(const M& a, const M& b);\n    friend class N;\n};\n"),
            ("extern template class C<int>;\n", "extern template class LIB_API C<int>;\n"),
            ("inline ZR_MODULE_LOG(UpdateLog, \"update\")\nvoid g();\n",
             "LIB_API inline ZR_MODULE_LOG(UpdateLog, \"update\")\nLIB_API void g();\n"),
            ("namespace a::b {\nvoid f();\n} // namespace a::b\n", "namespace a::b {\nLIB_API void f();\n} // namespace a::b\n"),
            ("extern \"C\" {\nint c_entry(void);\n}\n", "extern \"C\" {\nLIB_API int c_entry(void);\n}\n"),
        ]
        for code, want in cases:
            with self.subTest(code=code):
                self.assertEqual(marked(code), '#include "lib/export.h"\n\n' + want)

    def test_leaves_members_internal_linkage_and_declarations_alone(self):
        cases = [
            "class A;\n",
            "enum class E { X };\nenum F { Y };\n",
            "using P = int*;\ntypedef int (*Fn)(int);\n",
            "static int Helper() { return 1; }\nconstexpr int kSize = 4;\nconst char* const kName = \"n\";\n",
            "constexpr int Twice(int x) { return 2 * x; }\n",
            "namespace {\nvoid Hidden();\nclass H {};\n}\n",
            "template <class T>\nbool C<T>::Send(const char* p) { return p != nullptr; }\n",
            "int A::counter = 0;\n",
            "ZR_MODULE_LOG_DECL(Log)\n",
            "// void Commented();\n/* class Commented {}; */\n#define DECLARE(x) void x();\n",
            "class LIB_API Done {};\nLIB_API void done();\n",
        ]
        for code in cases:
            with self.subTest(code=code):
                self.assertEqual(marked(code), code)

    def test_include_goes_after_the_project_includes(self):
        code = '#pragma once\n// What it is.\n#include <string>\n\n#include "lib/other.h"\n\nvoid f();\n'
        self.assertEqual(marked(code), '#pragma once\n// What it is.\n#include <string>\n\n#include "lib/other.h"\n'
                         '#include "lib/export.h"\n\nLIB_API void f();\n')


if __name__ == "__main__":
    unittest.main()
