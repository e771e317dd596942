#pragma once
// The one way a log line names an exception: the thrown type without its namespaces and the
// exception's own text. Works for any thrown object, not only std::exception.
//
//   } catch (...) {
//     kLog.warn("restore skipped: {}", describeCurrentException().logLine());
//   }
#include <exception>
#include <string>

namespace quelvo {

struct ExceptionText {
  std::string type;  // "StateError", "runtime_error", "int"; "unknown" for no exception
  std::string what;  // what() of a std::exception, raw; empty for anything else
  // "Type: text" with the text scrubbed, or "Type" when there is no text.
  std::string logLine() const;
  // The raw text, or the type when there is none: for a failure value, never for a log line.
  std::string message() const { return what.empty() ? type : what; }
};

ExceptionText describeException(const std::exception_ptr& error);
// The exception being handled (inside a catch block); "unknown" outside one.
ExceptionText describeCurrentException();

// A demangled type name without namespaces: "quelvo::(anonymous namespace)::TrayError" gives
// "TrayError"; template arguments stay whole ("Box<std::string>").
std::string shortTypeName(const std::string& demangled);

}  // namespace quelvo
