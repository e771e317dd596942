/*
 * Checks how an exception becomes text: a short type name, the raw message, and a log line that
 * joins the two. Cases cover standard and local exception types, thrown values that are not
 * exceptions, and no exception at all. The log line hides token values and mail addresses, while
 * the raw message keeps them for the caller.
 */
#include "foundation/exception_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelvo {
namespace {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct NotAnException {};

// Turns a throwing callable into a pointer that keeps the exception alive after the handler ends;
// null if nothing was thrown.
std::exception_ptr thrown(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(ExceptionText, NamesTheThrownTypeWithoutNamespacesAndKeepsItsText) {
  struct Case {
    std::exception_ptr error;
    std::string type, what, line;
  };
  const std::vector<Case> cases = {
      {thrown([] { throw StoreError("disk full"); }), "StoreError", "disk full",
       "StoreError: disk full"},
      {thrown([] { throw std::invalid_argument("bad"); }), "invalid_argument", "bad",
       "invalid_argument: bad"},
      {thrown([] { throw std::runtime_error(""); }), "runtime_error", "", "runtime_error"},
      {thrown([] { throw 42; }), "int", "", "int"},
      {thrown([] { throw NotAnException{}; }), "NotAnException", "", "NotAnException"},
      {nullptr, "unknown", "", "unknown"},
  };
  for (const auto& c : cases) {
    const ExceptionText d = describeException(c.error);
    EXPECT_EQ(d.type, c.type) << c.line;
    EXPECT_EQ(d.what, c.what) << c.line;
    EXPECT_EQ(d.logLine(), c.line);
    // With no text the message falls back to the type name, so an int thrown as 42 reads int.
    EXPECT_EQ(d.message(), c.what.empty() ? c.type : c.what);
  }
}

TEST(ExceptionText, TheLogLineScrubsTheTextButTheRawTextStaysForTheCaller) {
  const auto error = thrown([] { throw std::runtime_error("refused token=abcdef for a@b.cd"); });
  const ExceptionText d = describeException(error);
  EXPECT_EQ(d.what, "refused token=abcdef for a@b.cd");
  EXPECT_EQ(d.logLine().find("abcdef"), std::string::npos);
  EXPECT_EQ(d.logLine().find("a@b.cd"), std::string::npos);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(d.logLine().rfind("runtime_error: refused ", 0), 0u);
}

TEST(ExceptionText, DescribesTheExceptionBeingHandledAndNothingOutsideAHandler) {
  // No exception is active here, so the answer is the same as for a null pointer.
  EXPECT_EQ(describeCurrentException().type, "unknown");
  try {
    throw StoreError("locked");
  } catch (...) {
    EXPECT_EQ(describeCurrentException().logLine(), "StoreError: locked");
  }
}

TEST(ExceptionText, ShortTypeNameCutsQualifiersButNotTemplateArguments) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"quelvo::(anonymous namespace)::TrayError", "TrayError"},
      {"nlohmann::json_abi_v3_11_2::detail::parse_error", "parse_error"},
      {"Box<std::string>", "Box<std::string>"},
      {"a::Box<std::map<int, b::C>>", "Box<std::map<int, b::C>>"},
      {"int", "int"},
      {"", ""},
  };
  // Only a separator outside angle brackets counts as a qualifier: a:: is cut from a::Box<...>,
  // but b::C inside the arguments stays.
  for (const auto& [in, out] : cases) EXPECT_EQ(shortTypeName(in), out) << in;
}

}  // namespace
}  // namespace quelvo
