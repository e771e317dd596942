#pragma once
// What the premium protocol's local stores fail with towards their callers. Losing ownership is a
// StateError (services/my_api/state_error.h).
#include <stdexcept>
#include <string>

namespace quelvo {

// Stored or given text of the wrong form.
class KestrixFormatError : public std::runtime_error {
 public:
  explicit KestrixFormatError(const std::string& message) : std::runtime_error(message) {}
};

// A stored value of the wrong JSON type where the caller must hear of it.
class KestrixTypeError : public std::runtime_error {
 public:
  explicit KestrixTypeError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quelvo
