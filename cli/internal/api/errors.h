#pragma once
#include <string>

#include "internal/base/errors.h"

namespace quelvovpn::api {

// "account session changed while the request was in flight": the session was replaced while a
// call was under way; nothing from its reply was adopted.
extern const base::Error ErrSessionChanged;
// "not signed in": no refresh token is held.
extern const base::Error ErrNotSignedIn;

// The backend refused or failed a call.
class APIError : public base::ErrorBase {
 public:
  APIError(int status, std::string message, std::string code)
      : Status(status), Message(std::move(message)), Code(std::move(code)) {}
  std::string text() const override;
  int Status;
  std::string Message;
  std::string Code;
};

// The backend could not be reached or its reply could not be read: the only failure that moves
// the client to another API base.
class TransportFailure : public base::ErrorBase {
 public:
  explicit TransportFailure(base::Error cause) : cause_(std::move(cause)) {}
  std::string text() const override { return cause_.text(); }
  std::vector<base::Error> unwrap() const override { return {cause_}; }

 private:
  base::Error cause_;
};

}  // namespace quelvovpn::api
