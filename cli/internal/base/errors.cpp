#include "internal/base/errors.h"

#include <cerrno>
#include <cstring>

namespace quelvovpn::base {
namespace {

class TextError : public ErrorBase {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string text() const override { return text_; }

 private:
  std::string text_;
};

class WrapError : public ErrorBase {
 public:
  WrapError(std::string text, std::vector<Error> causes)
      : text_(std::move(text)), causes_(std::move(causes)) {}
  std::string text() const override { return text_; }
  std::vector<Error> unwrap() const override { return causes_; }

 private:
  std::string text_;
  std::vector<Error> causes_;
};

}  // namespace

std::vector<Error> ErrorBase::unwrap() const { return {}; }

std::vector<Error> Error::unwrap() const { return p_ ? p_->unwrap() : std::vector<Error>{}; }

Error newError(std::string text) { return makeError<TextError>(std::move(text)); }

Error wrapError(std::string text, std::vector<Error> causes) {
  std::erase_if(causes, [](const Error& e) { return !e; });
  return makeError<WrapError>(std::move(text), std::move(causes));
}

bool is(const Error& err, const Error& target) {
  if (!err || !target) return !err && !target;
  if (err == target) return true;
  for (const auto& cause : err.unwrap()) {
    if (is(cause, target)) return true;
  }
  return false;
}

std::string errnoText(int code) {
  char buf[256];
  std::string s = strerror_r(code, buf, sizeof buf);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z')) {
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  }
  return s;
}

std::string SysError::text() const {
  return op_.empty() ? errnoText(code_) : op_ + ": " + errnoText(code_);
}

bool SysError::isPermission() const { return code_ == EACCES || code_ == EPERM; }
bool SysError::isNotFound() const { return code_ == ENOENT; }
bool SysError::isTimeout() const { return code_ == ETIMEDOUT; }

Error sysError(std::string op, int code) { return makeError<SysError>(std::move(op), code); }

}  // namespace quelvovpn::base
