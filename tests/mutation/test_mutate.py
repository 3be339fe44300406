# SPDX-License-Identifier: MIT
"""Tests of mutate.py: which mutants it makes, how it names them, and a
whole run on a small CMake project, interrupted or not.

    python3 -m unittest discover -s tests/mutation
"""

import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutate  # noqa: E402

SCRIPT = Path(__file__).resolve().parent / "mutate.py"


def changes(source, path="src/a.cpp"):
    """The mutants of source as (operator, line, mutated line) triples."""
    return [
        (m.operator, m.line, " ".join(m.mutated.split())) for m in mutate.mutants_of(path, source)
    ]


def mutated_lines(source):
    return {line for _, line, _ in changes(source)}


class WhatIsMutated(unittest.TestCase):
    def test_comments_literals_and_preprocessor_lines_are_left_alone(self):
        source = textwrap.dedent(
            """\
            #include <array>
            #define LIMIT (1 + 2)
            #if 3 > 2
            #endif
            // a < b + 1
            /* if (x == 2) return; */
            char const* f() { return "a < b + 1"; }
            char g() { return '+'; }
            char const* h() { return R"(x - 1)"; }
            """
        )
        self.assertEqual([c for c in changes(source) if c[0] != "early-return"], [])

    def test_every_operator_class_is_made(self):
        source = textwrap.dedent(
            """\
            int g();
            bool f(int a, int b)
            {
                int total = a + b;
                if (a < b && !g())
                    total += 2;
                g();
                return total == 3;
            }
            """
        )
        found = changes(source)
        operators = {operator for operator, _, _ in found}
        self.assertEqual(
            operators,
            {
                "arithmetic",
                "relational",
                "logical",
                "constant",
                "negate-condition",
                "delete-statement",
                "early-return",
            },
        )
        self.assertIn(("arithmetic", 4, "int total = a - b;"), found)
        self.assertIn(("relational", 5, "if (a <= b && !g())"), found)
        self.assertIn(("relational", 5, "if (a > b && !g())"), found)
        self.assertIn(("logical", 5, "if (a < b || !g())"), found)
        self.assertIn(("logical", 5, "if (a < b && g())"), found)
        self.assertIn(("negate-condition", 5, "if (!(a < b && !g()))"), found)
        self.assertIn(("arithmetic", 6, "total -= 2;"), found)
        self.assertIn(("constant", 6, "total += 3;"), found)
        self.assertIn(("constant", 6, "total += 1;"), found)
        self.assertIn(("delete-statement", 6, "{}"), found)
        self.assertIn(("delete-statement", 7, ""), found)
        self.assertIn(("relational", 8, "return total != 3;"), found)
        self.assertIn(("early-return", 3, "{ return true;"), found)
        self.assertIn(("early-return", 3, "{ return false;"), found)
        # A declaration is not deleted: the function would not compile.
        self.assertNotIn(("delete-statement", 4, ""), found)

    def test_template_arguments_are_left_alone_and_array_sizes_are_moved_as_sizes(self):
        source = textwrap.dedent(
            """\
            #include <array>
            std::array<char, 16> buffer;
            int sizes[4];
            int pick(int x)
            {
                int local[2] = {0, 1};
                std::array<int, 3> more{};
                return static_cast<int>(local[1]) < x ? more[2] : 0;
            }
            """
        )
        found = changes(source)
        self.assertFalse([c for c in found if c[1] in (2, 3, 7) and c[0] == "constant"], found)
        self.assertFalse(
            [
                c
                for c in found
                if c[1] == 6
                and c[0] != "array-size"
                and "local[" in c[2]
                and "local[2]" not in c[2]
            ],
            found,
        )
        for line, mutated in (
            (2, "std::array<char, 17> buffer;"),
            (2, "std::array<char, 15> buffer;"),
            (6, "int local[1] = {0, 1};"),
            (7, "std::array<int, 4> more{};"),
        ):
            self.assertIn(("array-size", line, mutated), found)
        # Nothing else in a template's arguments: not the element's type.
        self.assertFalse([c for c in found if c[1] == 7 and c[0] != "array-size"], found)
        self.assertIn(
            ("relational", 8, "return static_cast<int>(local[1]) <= x ? more[2] : 0;"), found
        )
        self.assertIn(
            ("constant", 8, "return static_cast<int>(local[1]) < x ? more[3] : 0;"), found
        )
        self.assertFalse(
            [c for c in found if "static_cast<=" in c[2] or "static_cast<int>=" in c[2]], found
        )

    def test_static_assert_and_attributes_are_left_alone(self):
        source = textwrap.dedent(
            """\
            static_assert(sizeof(int) >= 4, "ints of 32 bits");
            using Lanes = unsigned char __attribute__((vector_size(16)));
            [[nodiscard]] int f();
            """
        )
        self.assertEqual(changes(source), [])

    def test_declarators_are_not_operators(self):
        source = "int f(int& a, char const* b, int&& c) { return a * c & 1; }\n"
        found = changes(source)
        self.assertIn(
            ("arithmetic", 1, "int f(int& a, char const* b, int&& c) { return a / c & 1; }"), found
        )
        self.assertIn(
            ("arithmetic", 1, "int f(int& a, char const* b, int&& c) { return a * c | 1; }"), found
        )
        self.assertFalse(
            [c for c in found if "int| a" in c[2] or "char const/" in c[2] or "int||" in c[2]]
        )

    def test_a_destructor_keeps_its_tilde(self):
        source = textwrap.dedent(
            """\
            struct S {
                ~S() = default;
                unsigned f(unsigned x) const { return ~x; }
            };
            S::~S() {}
            """
        )
        self.assertEqual(
            [c for c in changes(source) if c[0] == "arithmetic"],
            [("arithmetic", 3, "unsigned f(unsigned x) const { return x; }")],
        )

    def test_conditions_that_declare_are_not_negated(self):
        source = textwrap.dedent(
            """\
            int* g();
            void f()
            {
                if (int* p = g())
                    *p = 1;
                if (int* q = g(); q != nullptr)
                    *q = 2;
            }
            """
        )
        negated = [c for c in changes(source) if c[0] == "negate-condition"]
        self.assertEqual(negated, [("negate-condition", 6, "if (int* q = g(); !(q != nullptr))")])

    def test_a_deletion_that_changes_nothing_is_not_made(self):
        source = textwrap.dedent(
            """\
            int f(int x)
            {
                switch (x) {
                case 1:
                    x = 2;
                    break;
                default:
                    break;
                }
                return x;
            }
            void g() { f(1); return; }
            """
        )
        deleted = [c for c in changes(source) if c[0] == "delete-statement"]
        self.assertEqual([line for _, line, _ in deleted], [5, 6, 12])

    def test_constants_move_by_one_in_their_own_notation(self):
        self.assertEqual(mutate.moved_by_one("0x7FU"), ["0x80U", "0x7EU"])
        self.assertEqual(mutate.moved_by_one("0xffu"), ["0x100u", "0xfeu"])
        self.assertEqual(mutate.moved_by_one("1'000"), ["1001", "999"])
        self.assertEqual(mutate.moved_by_one("0U"), ["1U"])
        self.assertEqual(mutate.moved_by_one("0"), ["1", "(-1)"])
        self.assertEqual(mutate.moved_by_one("6.0F"), ["7.0F", "5.0F"])
        self.assertEqual(mutate.moved_by_one("0.5"), ["1.5", "(-0.5)"])
        # 1e10 + 1 is 1e10 in binary32: that mutant would be the program itself.
        self.assertEqual(mutate.moved_by_one("1e10F"), [])


class Identifiers(unittest.TestCase):
    SOURCE = textwrap.dedent(
        """\
        int f(int x)
        {
            return x + 1;
        }
        int g(int x)
        {
            return x + 1;
        }
        """
    )

    def identifiers(self, source):
        return {
            (m.line, " ".join(m.mutated.split()), m.operator): m.identifier
            for m in mutate.mutants_of("src/a.cpp", source)
        }

    def test_they_survive_edits_elsewhere_in_the_file(self):
        before = self.identifiers(self.SOURCE)
        moved = "int h() { return 0; }\n\n\n" + self.SOURCE
        after = {
            (line - 3, text, operator): identifier
            for (line, text, operator), identifier in self.identifiers(moved).items()
            if line > 3
        }
        self.assertEqual(before, after)

    def test_they_change_with_the_line_itself(self):
        before = set(self.identifiers(self.SOURCE).values())
        changed = set(self.identifiers(self.SOURCE.replace("x + 1", "x + 2", 1)).values())
        self.assertEqual(len(before - changed), 3)  # f's + -> - and its 1 moved twice, no more

    def test_the_same_line_in_two_functions_gives_two_identifiers(self):
        identifiers = list(self.identifiers(self.SOURCE).values())
        self.assertEqual(len(identifiers), len(set(identifiers)))

    def test_overloads_are_told_apart_by_their_parameters(self):
        source = "void put(int x) { g(x); }\nvoid put(char x) { g(x); }\n"
        swapped = "void put(char x) { g(x); }\nvoid put(int x) { g(x); }\n"
        after = {
            (3 - line, text, operator): identifier
            for (line, text, operator), identifier in self.identifiers(swapped).items()
        }
        self.assertEqual(self.identifiers(source), after)

    def test_they_name_the_file(self):
        for identifier in self.identifiers(self.SOURCE).values():
            self.assertTrue(identifier.startswith("src/a.cpp:"))


class CtestOutput(unittest.TestCase):
    OUTPUT = textwrap.dedent(
        """\
        Test project /tmp/build
                Start  38: Runs/Run.Writes/one  # GetParam() = one
          1/5 Test  #38: Runs/Run.Writes/one  # GetParam() = one ...   Passed    0.02 sec
          2/5 Test   #2: Reader.Refills ..........................***Failed    0.01 sec
          3/5 Test   #3: Reader.Skips ..............***Exception: SegFault  0.00 sec
          4/5 Test   #4: Terminal.Waits ..........................***Timeout  10.01 sec
          5/5 Test   #5: Terminal.Later ..........................***Skipped   0.00 sec

        40% tests passed, 3 tests failed out of 5
        """
    )

    def test_each_ended_test_with_its_status_in_the_order_they_ended(self):
        names = [f"name {number}" for number in range(1, 39)]
        results = mutate.parse_ctest(self.OUTPUT, names)
        self.assertEqual(
            results,
            [
                ("name 38", "Passed", 0.02),
                ("name 2", "Failed", 0.01),
                ("name 3", "Exception: SegFault", 0.0),
                ("name 4", "Timeout", 10.01),
                ("name 5", "Skipped", 0.0),
            ],
        )
        self.assertEqual(
            mutate.failures(results),
            [("name 2", "Failed"), ("name 3", "Exception: SegFault"), ("name 4", "Timeout")],
        )


class AcceptedList(unittest.TestCase):
    def read(self, text):
        with tempfile.TemporaryDirectory() as directory:
            path = Path(directory) / "list.txt"
            path.write_text(text)
            return mutate.read_accepted(path)

    def test_entries_comments_and_blank_lines(self):
        entries = self.read("# a comment\n\nsrc/a.cpp:0123456789  the same value either way\n")
        self.assertEqual(list(entries), ["src/a.cpp:0123456789"])
        self.assertEqual(entries["src/a.cpp:0123456789"].reason, "the same value either way")

    def test_an_entry_needs_a_reason(self):
        with self.assertRaises(mutate.UsageError):
            self.read("src/a.cpp:0123456789\n")

    def test_an_entry_is_listed_once(self):
        with self.assertRaises(mutate.UsageError):
            self.read("src/a.cpp:0123456789  one\nsrc/a.cpp:0123456789  two\n")

    def test_an_entry_is_one_line_with_no_diff_above_it(self):
        with self.assertRaises(mutate.UsageError):
            self.read(
                "# the list\n\nsrc/a.cpp:0123456789  one\n\n# - x < 1\n# + x <= 1\n"
                "src/a.cpp:1123456789  two\n"
            )


PROJECT_LISTS = textwrap.dedent(
    """\
    cmake_minimum_required(VERSION 3.25)
    project(tiny LANGUAGES CXX)
    add_executable(tiny src/tiny.cpp)
    enable_testing()
    add_test(NAME prints_six COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tiny>
             -P ${CMAKE_SOURCE_DIR}/check.cmake)
    """
)
PROJECT_PRESETS = textwrap.dedent(
    """\
    {"version": 6, "configurePresets": [{"name": "release",
     "binaryDir": "${sourceDir}/build/release",
     "cacheVariables": {"CMAKE_BUILD_TYPE": "Release"}}]}
    """
)
# The program prints twice(3); its test expects 6.
PROJECT_SOURCE = textwrap.dedent(
    """\
    #include <cstdio>
    int twice(int x)
    {
        return x * 2;
    }
    int main()
    {
        std::printf("%d\\n", twice(3));
        return 0;
    }
    """
)
PROJECT_CHECK = textwrap.dedent(
    """\
    execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE printed)
    if(NOT printed STREQUAL "6\\n")
      message(FATAL_ERROR "printed ${printed}")
    endif()
    """
)
# Blocks on a wrong answer instead: it tells the test through a FIFO, with the
# pid of a helper that it started in a session of its own, and waits for a
# signal.
PROJECT_BLOCKING_CHECK = textwrap.dedent(
    """\
    execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE printed)
    if(NOT printed STREQUAL "6\\n")
      execute_process(COMMAND python3 -c [=[
    import os, signal, subprocess, sys
    pause = [sys.executable, "-c", "import signal; signal.pause()"]
    helper = subprocess.Popen(pause, start_new_session=True)
    with open(os.environ["TINY_FIFO"], "w") as fifo:
        fifo.write(f"{helper.pid}\\n")
    signal.pause()
    ]=])
    endif()
    """
)


@unittest.skipUnless(shutil.which("cmake") and shutil.which("ctest"), "needs cmake and ctest")
class TinyProject(unittest.TestCase):
    """A project of one small program and one test, for whole runs."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = Path(self.directory.name) / "tiny"
        (self.root / "src").mkdir(parents=True)
        (self.root / "CMakeLists.txt").write_text(PROJECT_LISTS)
        (self.root / "CMakePresets.json").write_text(PROJECT_PRESETS)
        (self.root / "src" / "tiny.cpp").write_text(PROJECT_SOURCE)
        (self.root / "check.cmake").write_text(PROJECT_CHECK)
        self.accepted = Path(self.directory.name) / "accepted.txt"
        self.accepted.write_text("# none yet\n")

    def tearDown(self):
        self.directory.cleanup()

    def command(self, *arguments):
        return [
            sys.executable,
            str(SCRIPT),
            "--root",
            str(self.root),
            "--accepted",
            str(self.accepted),
            "--jobs",
            "1",
            *arguments,
        ]

    def run_script(self, *arguments):
        return subprocess.run(
            self.command(*arguments), capture_output=True, text=True, timeout=600
        )


class WholeRun(TinyProject):
    def survivors(self):
        """The mutants of the tiny program that its test cannot notice: the
        test looks at the output only, not at the value main returns."""
        listed = self.run_script("--list-only").stdout.splitlines()
        return [
            line.split()[0]
            for line in listed
            if "return 0;  =>  return 1;" in line or "return 0;  =>  return (-1);" in line
        ]

    def tree_files(self):
        return {
            p.relative_to(self.root).as_posix(): p.read_bytes()
            for p in self.root.rglob("*")
            if p.is_file() and "build" not in p.relative_to(self.root).parts
        }

    def test_unlisted_survivors_fail_the_run_and_listed_ones_do_not(self):
        before = self.tree_files()
        survivors = self.survivors()
        self.assertEqual(len(survivors), 2)
        result = self.run_script()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("Survived, unexplained:       2", result.stdout)
        for identifier in survivors:
            self.assertIn(identifier, result.stdout)
        self.assertEqual(self.tree_files(), before)
        worker_copy = self.root / "build" / "mutation" / "worker-0" / "src" / "tiny.cpp"
        self.assertEqual(worker_copy.read_text(), PROJECT_SOURCE)

        self.accepted.write_text(
            "".join(f"{i}  the test checks the output only\n" for i in survivors)
            + "src/tiny.cpp:0000000000  a mutant that is gone\n"
        )
        result = self.run_script()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Survived, accepted by list:  2", result.stdout)
        self.assertIn("stale entry accepted.txt:3: src/tiny.cpp:0000000000", result.stdout)

    def tried(self, *arguments):
        """The identifiers of the mutants that a run tried."""
        result = self.run_script(*arguments)
        self.assertIn(result.returncode, (0, 1), result.stdout + result.stderr)
        results = json.loads((self.root / "build" / "mutation" / "results.json").read_text())
        return [mutant["id"] for mutant in results["mutants"]]

    def test_a_sample_is_the_same_for_the_same_seed(self):
        first = self.tried("--sample", "3", "--seed", "11")
        self.assertEqual(len(first), 3)
        self.assertEqual(self.tried("--sample", "3", "--seed", "11"), first)
        others = [self.tried("--sample", "3", "--seed", str(seed)) for seed in (12, 13, 14)]
        self.assertTrue(any(other != first for other in others))

    def test_operators_choose_the_mutants_tried(self):
        tried = self.tried("--operators", "constant")
        self.assertTrue(tried)
        results = json.loads((self.root / "build" / "mutation" / "results.json").read_text())
        self.assertEqual({mutant["operator"] for mutant in results["mutants"]}, {"constant"})

    def test_a_sample_is_the_same_for_the_same_commit(self):
        git = ["git", "-C", str(self.root), "-c", "user.name=t", "-c", "user.email=t@t"]
        subprocess.run(git + ["init", "-q"], check=True)
        subprocess.run(git + ["add", "."], check=True)
        subprocess.run(git + ["commit", "-qm", "tiny"], check=True)
        first = self.tried("--sample", "3")
        self.assertEqual(len(first), 3)
        self.assertEqual(self.tried("--sample", "3"), first)
        seed = mutate.commit_seed(self.root)
        self.assertIsNotNone(seed)
        self.assertEqual(self.tried("--sample", "3", "--seed", str(seed)), first)

    def test_two_runs_do_not_share_the_copies(self):
        work = self.root / "build" / "mutation"
        work.mkdir(parents=True)
        with open(work / "lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            result = self.run_script()
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("another run is using", result.stderr)
        self.assertFalse((work / "worker-0").exists())

    def test_an_interrupted_run_restores_the_copies_and_ends_what_it_started(self):
        self.interrupt(signal.SIGINT)

    def test_a_terminated_run_does_the_same(self):
        self.interrupt(signal.SIGTERM)

    def interrupt(self, signum):
        """Sends signum to a run once a mutant's test blocks, and checks what
        the run leaves behind."""
        (self.root / "check.cmake").write_text(PROJECT_BLOCKING_CHECK)
        fifo = Path(self.directory.name) / "fifo"
        os.mkfifo(fifo)
        before = self.tree_files()
        environment = dict(os.environ, TINY_FIFO=str(fifo))
        process = subprocess.Popen(
            self.command(),
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
            env=environment,
        )
        try:
            # Opening the FIFO waits for the blocked test to open it too.
            with open(fifo) as reader:
                helper = int(reader.readline())
            process.send_signal(signum)
            output, _ = process.communicate(timeout=120)
        finally:
            if process.poll() is None:
                process.kill()
        self.assertEqual(process.returncode, 128 + signum, output)
        self.assertIn(f"stopped by {signal.Signals(signum).name}", output)
        self.assertEqual(self.tree_files(), before)
        worker_copy = self.root / "build" / "mutation" / "worker-0" / "src" / "tiny.cpp"
        self.assertEqual(worker_copy.read_text(), PROJECT_SOURCE)
        self.assertFalse(alive(helper), "the helper of the blocked test still runs")


# Fails the first time it runs in a copy, as a test that takes the time keys
# are typed apart can on a busy machine; or, with NEVER set, every time.
PROJECT_FLAKY_CHECK = textwrap.dedent(
    """\
    if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/failed-once OR DEFINED ENV{NEVER})
      file(WRITE ${CMAKE_CURRENT_LIST_DIR}/failed-once "")
      message(FATAL_ERROR "held up")
    endif()
    execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE printed)
    if(NOT printed STREQUAL "6\\n")
      message(FATAL_ERROR "printed ${printed}")
    endif()
    """
)


class UnmutatedRun(TinyProject):
    def setUp(self):
        super().setUp()
        (self.root / "check.cmake").write_text(PROJECT_FLAKY_CHECK)

    def test_a_test_that_fails_once_and_then_alone_passes_is_told_and_the_run_goes_on(self):
        result = self.run_script()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("pass when run again alone: prints_six", result.stdout)
        self.assertIn("Survived, unexplained:       2", result.stdout)

    def test_a_test_that_fails_again_stops_the_run(self):
        result = subprocess.run(
            self.command(),
            capture_output=True,
            text=True,
            timeout=600,
            env=dict(os.environ, NEVER="1"),
        )
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("fail without any mutant: prints_six (Failed)", result.stderr)


def alive(pid):
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state not in ("Z", "X")


if __name__ == "__main__":
    unittest.main()


# A test that cannot see the leak that a deleted delete makes: only the
# sanitize build notices it.
SANITIZED_PRESETS = textwrap.dedent(
    """\
    {"version": 6, "configurePresets": [
     {"name": "release", "binaryDir": "${sourceDir}/build/release",
      "cacheVariables": {"CMAKE_BUILD_TYPE": "Release"}},
     {"name": "sanitize", "binaryDir": "${sourceDir}/build/sanitize",
      "cacheVariables": {"CMAKE_BUILD_TYPE": "Debug",
                         "CMAKE_CXX_FLAGS": "-fsanitize=address -fno-omit-frame-pointer"}}]}
    """
)
LEAKING_SOURCE = textwrap.dedent(
    """\
    #include <cstdio>
    int main()
    {
        int* three = new int(3);
        std::printf("%d\\n", *three * 2);
        delete three;
    }
    """
)


class SanitizedRun(TinyProject):
    def setUp(self):
        super().setUp()
        (self.root / "CMakePresets.json").write_text(SANITIZED_PRESETS)
        (self.root / "src" / "tiny.cpp").write_text(LEAKING_SOURCE)

    def outcomes(self, *arguments):
        self.assertIn(self.run_script(*arguments).returncode, (0, 1))
        results = json.loads((self.root / "build" / "mutation" / "results.json").read_text())
        return {m["id"]: (m["status"], m["killer"]) for m in results["mutants"]}

    def test_a_memory_fault_counts_as_noticed(self):
        listed = self.run_script("--list-only").stdout.splitlines()
        deleted = [line.split()[0] for line in listed if "delete three;  =>" in line]
        self.assertEqual(len(deleted), 1)
        status, killer = self.outcomes()[deleted[0]]
        self.assertEqual((status, killer), ("killed", "prints_six (sanitize)"))
        self.assertEqual(self.outcomes("--sanitize-preset", "")[deleted[0]], ("survived", ""))

    def test_a_listed_survivor_can_be_left_off_the_sanitize_build(self):
        listed = self.run_script("--list-only").stdout.splitlines()
        deleted = [line.split()[0] for line in listed if "delete three;  =>" in line]
        self.accepted.write_text(f"{deleted[0]}  its leak is seen only by the sanitize build\n")
        outcome = self.outcomes("--sanitize-unlisted-only")[deleted[0]]
        self.assertEqual(outcome, ("survived", ""))
        self.assertFalse((self.root / "build" / "mutation" / "sanitize" / "build").exists())
        self.accepted.write_text("# none\n")
        outcome = self.outcomes("--sanitize-unlisted-only")[deleted[0]]
        self.assertEqual(outcome, ("killed", "prints_six (sanitize)"))

    def test_the_workers_share_one_sanitize_copy(self):
        listed = self.run_script("--list-only").stdout.splitlines()
        deleted = [line.split()[0] for line in listed if "delete three;  =>" in line]
        outcome = self.outcomes("--jobs", "3")[deleted[0]]
        self.assertEqual(outcome, ("killed", "prints_six (sanitize)"))
        work = self.root / "build" / "mutation"
        self.assertTrue((work / "sanitize" / "build" / "mutation-sanitize").is_dir())
        self.assertEqual(sorted(work.glob("worker-*/build/mutation-sanitize")), [])
        self.assertEqual((work / "sanitize" / "src" / "tiny.cpp").read_text(), LEAKING_SOURCE)
