#pragma once
// Error values with cause chains. An Error is a shared, immutable value; a null Error means
// success. Errors compare by identity (sentinels such as api::ErrNotSignedIn), `is` walks every
// wrapped cause in depth, and `as<T>` finds the first cause of a given type.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quelvovpn::base {

class Error;

class ErrorBase {
 public:
  virtual ~ErrorBase() = default;
  virtual std::string text() const = 0;
  // The errors this one wraps, outermost first.
  virtual std::vector<Error> unwrap() const;
};

class Error {
 public:
  Error() = default;
  Error(std::nullptr_t) {}
  explicit Error(std::shared_ptr<const ErrorBase> p) : p_(std::move(p)) {}

  explicit operator bool() const { return p_ != nullptr; }
  // The text of the error ("" for success).
  std::string text() const { return p_ ? p_->text() : std::string(); }
  std::vector<Error> unwrap() const;
  const ErrorBase* get() const { return p_.get(); }

  // Identity, not text: two errors with the same message are different errors.
  friend bool operator==(const Error& a, const Error& b) { return a.p_ == b.p_; }

 private:
  std::shared_ptr<const ErrorBase> p_;
};

// A plain error with its own identity.
Error newError(std::string text);

// An error of a concrete type, built in place.
template <class T, class... A>
Error makeError(A&&... args) {
  return Error(std::make_shared<const T>(std::forward<A>(args)...));
}

// An error whose text is given and that wraps the causes (as a formatted %w does).
Error wrapError(std::string text, std::vector<Error> causes);

// True when err or any error it wraps, at any depth, is target.
bool is(const Error& err, const Error& target);

// The first error of type T in the chain (err itself first, then depth-first), or nullptr.
template <class T>
const T* as(const Error& err) {
  if (!err) return nullptr;
  if (auto* t = dynamic_cast<const T*>(err.get())) return t;
  for (const auto& cause : err.unwrap()) {
    if (auto* t = as<T>(cause)) return t;
  }
  return nullptr;
}

// An operating-system failure: the operation and errno. Text "op: reason" in lower case,
// or the reason alone when op is empty.
class SysError : public ErrorBase {
 public:
  SysError(std::string op, int code) : op_(std::move(op)), code_(code) {}
  std::string text() const override;
  int code() const { return code_; }
  const std::string& op() const { return op_; }
  bool isPermission() const;
  bool isNotFound() const;
  bool isTimeout() const;

 private:
  std::string op_;
  int code_;
};

Error sysError(std::string op, int code);
// errno's text in the lower-case form used in messages ("no such file or directory").
std::string errnoText(int code);

// A value or an error.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error err) : v_(std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  Error error() const { return ok() ? Error() : std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace quelvovpn::base
