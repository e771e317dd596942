#pragma once
// A call made in a state where it cannot go on ("Account request superseded").
#include <stdexcept>
#include <string>

namespace quelvo {

class StateError : public std::logic_error {
 public:
  explicit StateError(const std::string& message) : std::logic_error(message) {}
  std::string message() const { return what(); }
};

inline constexpr const char* kAccountRequestSuperseded = "Account request superseded";

}  // namespace quelvo
