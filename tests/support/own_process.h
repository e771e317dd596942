#pragma once
// Runs a test's body in a process of its own, started afresh as ctest starts each test, for what
// a process keeps once and for good: GLib's session bus connection is made at the first use and
// then shared, and a bus of one test's own that goes while it is connected ends the process.
// The body's failures come back as that process's messages; its exit status tells this one.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace quelvo::testing {

// In that process: runs the body and exits with its verdict. That process reports nothing itself:
// its failures go to its stderr, which this one shows.
template <class Body>
[[noreturn]] void runThenExit(Body& body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    body();
  }
  int failed = 0;
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& r = results.GetTestPartResult(i);
    if (!r.failed()) continue;
    ++failed;
    std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(),
                 r.message());
  }
  std::fflush(nullptr);
  std::_Exit(failed > 0 ? 1 : 0);  // before the main loop would see the bus go
}

template <class Body>
void inOwnProcess(Body&& body) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";  // a fresh exec, not a fork
  EXPECT_EXIT(runThenExit(body), ::testing::ExitedWithCode(0), "")
      << "the test failed in its own process";
}

}  // namespace quelvo::testing
