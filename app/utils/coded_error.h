#pragma once
// A failure that carries a code its catchers branch on, beside the message "<subject>: <code>".
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace quelvo {

class CodedError : public std::runtime_error {
 public:
  CodedError(std::string_view subject, std::string code)
      : std::runtime_error(std::string(subject) + ": " + code), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

}  // namespace quelvo
