#pragma once
// Why an update step failed: a kind that the screens choose their text by, and a short reason.
#include <exception>
#include <string>

namespace quelvo {

enum class UpdateFailureKind { network, integrity, disk, install };

const char* updateFailureKindName(UpdateFailureKind kind);

class UpdateFailure : public std::exception {
 public:
  UpdateFailure(UpdateFailureKind kind, std::string reason);

  UpdateFailureKind kind() const { return kind_; }
  const std::string& reason() const { return reason_; }
  // "UpdateFailure(integrity, sha256)"
  const std::string& describe() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

  bool operator==(const UpdateFailure& o) const { return kind_ == o.kind_ && reason_ == o.reason_; }

 private:
  UpdateFailureKind kind_;
  std::string reason_;
  std::string text_;
};

}  // namespace quelvo
