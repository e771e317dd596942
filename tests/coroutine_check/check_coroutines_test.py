#!/usr/bin/env python3
"""tools/check-coroutines on small trees: each case writes one file under app/ and says on which
lines the check must report a swallowed cancellation (none for a file that lets it through)."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "tools", "check-coroutines")


def coroutine(body):
    """A coroutine whose body starts on line 2."""
    return "Task<void> run() {\n" + body + "}\n"


# (name, text of app/a.cpp, [lines of the swallowing handlers])
CASES = [
    ("a handler around an await that goes on",
     coroutine("  try {\n    co_await load();\n  } catch (...) {\n    notice();\n  }\n"), [4]),
    ("an empty handler around an await",
     coroutine("  try {\n    co_await load();\n  } catch (...) {\n  }\n  retry();\n"), [4]),
    ("the helper called first lets it through",
     coroutine("  try {\n    co_await load();\n  } catch (...) {\n    rethrowIfCancelled();\n"
               "    notice();\n  }\n"), []),
    ("the helper called after the failure branch is too late",
     coroutine("  try {\n    co_await load();\n  } catch (...) {\n    notice();\n"
               "    rethrowIfCancelled();\n  }\n"), [4]),
    ("a BrokenPromise handler before the catch-all",
     coroutine("  try {\n    co_await load();\n  } catch (const BrokenPromise&) {\n    throw;\n"
               "  } catch (...) {\n    notice();\n  }\n"), []),
    ("ordinary failures caught by type only",
     coroutine("  try {\n    co_await load();\n  } catch (const std::exception& e) {\n"
               "    notice();\n  }\n"), []),
    ("a cleanup that rethrows last",
     coroutine("  try {\n    co_await load();\n  } catch (...) {\n    busy = false;\n    throw;\n"
               "  }\n"), []),
    ("the failure handed to a completer",
     coroutine("  try {\n    co_await load();\n  } catch (...) {\n"
               "    out.completeError(std::current_exception());\n  }\n"), []),
    ("a failure kept and rethrown after a cleanup",
     coroutine("  std::exception_ptr error;\n  try {\n    co_await load();\n  } catch (...) {\n"
               "    error = std::current_exception();\n  }\n  busy = false;\n"
               "  if (error) std::rethrow_exception(error);\n"), []),
    ("a failure kept and never rethrown",
     coroutine("  std::exception_ptr error;\n  try {\n    co_await load();\n  } catch (...) {\n"
               "    error = std::current_exception();\n  }\n  if (error) notice();\n"), [5]),
    ("a kept failure sorted by type in a coroutine",
     coroutine("  try {\n    std::rethrow_exception(error);\n  } catch (const HttpError&) {\n"
               "    co_return;\n  } catch (...) {\n    notice();\n  }\n"), [6]),
    ("a kept failure screened before it is sorted",
     coroutine("  rethrowIfCancelled(error);\n  try {\n    std::rethrow_exception(error);\n"
               "  } catch (...) {\n    notice();\n  }\n  co_return;\n"), []),
    ("a handler with no await in its try block",
     coroutine("  try {\n    parse();\n  } catch (...) {\n    notice();\n  }\n  co_await load();\n"),
     []),
    ("the await inside a lambda of the try block is the lambda's",
     coroutine("  try {\n    spawn([]() -> Task<void> { co_await load(); }());\n"
               "  } catch (...) {\n    notice();\n  }\n  co_return;\n"), []),
    ("a coroutine lambda's own handler",
     "void start() {\n  auto f = []() -> Task<void> {\n    try {\n      co_await load();\n"
     "    } catch (...) {\n      notice();\n    }\n  };\n}\n", [5]),
    ("sorting a failure outside any coroutine",
     "std::string describe(std::exception_ptr e) {\n  try {\n    std::rethrow_exception(e);\n"
     "  } catch (...) {\n    return \"unknown\";\n  }\n}\n", []),
    ("an await in a comment or a string is no await",
     coroutine("  try {\n    // co_await load();\n    log(\"co_await\");\n  } catch (...) {\n"
               "    notice();\n  }\n  co_return;\n"), []),
]


def findings(text):
    """The check's exit code and the (line, kind) of each finding in the file app/a.cpp."""
    with tempfile.TemporaryDirectory() as root:
        source = os.path.join(root, "app", "a.cpp")
        os.makedirs(os.path.dirname(source))
        with open(source, "w") as f:
            f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root, source],
                              capture_output=True, text=True)
    pairs = [line.split(": ")[0].split(":")[1:] + line.split(": ")[1:2]
             for line in done.stdout.splitlines()]
    return done.returncode, [(int(n), kind) for n, kind in pairs]


class CheckCoroutines(unittest.TestCase):
    def test_swallowed_cancellation(self):
        for name, text, expected in CASES:
            with self.subTest(name):
                code, found = findings(text)
                self.assertEqual(found, [(n, "swallowed-cancellation") for n in expected])
                self.assertEqual(code, 1 if expected else 0)


if __name__ == "__main__":
    unittest.main()
