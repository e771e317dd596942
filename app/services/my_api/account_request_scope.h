#pragma once
// Ownership of account work: a snapshot of who the account is, taken before the first wait and
// tested after every wait. A scope stays current across a refresh of the same account's token and
// turns stale for good when the account revision or the authentication generation moves, on
// sign-out, or when the token changes to another owner (or, for owner-less tokens, changes at all).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace quelvo {

class AccountRequestScope {
 public:
  AccountRequestScope(int64_t expectedAccountRevision, std::string owner,
                      std::optional<std::string> accessToken, int64_t authGeneration);

  int64_t expectedAccountRevision() const { return expectedAccountRevision_; }
  const std::string& owner() const { return owner_; }
  const std::optional<std::string>& accessToken() const { return accessToken_; }
  int64_t authGeneration() const { return authGeneration_; }

  bool isCurrent() const;
  // For work that may run signed out (the tunnel engine, signed-out pages).
  bool isCurrentNativeSession() const;
  // Throws StateError "Account request superseded" unless current.
  void requireCurrent() const;

  // The same snapshot (same capture), for "issued under this very scope" tests.
  bool sameCapture(const AccountRequestScope& other) const { return id_ == other.id_; }

 private:
  int64_t expectedAccountRevision_;
  std::string owner_;
  std::optional<std::string> accessToken_;
  int64_t authGeneration_;
  std::shared_ptr<const int> id_;
};

// The access token changed under a premium-protocol authorization.
class KestrixOwnedAuthorizationChanged : public std::runtime_error {
 public:
  KestrixOwnedAuthorizationChanged() : std::runtime_error("KESTRIX authorization token changed") {}
};

// A premium-protocol authorization bound to the scope it was issued under.
struct KestrixOwnedAuthorization {
  AccountRequestScope scope;
  std::function<bool()> issuerIsCurrent;
  std::string accessToken;
  std::string authorization;  // the exact "Authorization" value
  std::string serviceId;

  bool originalScopeIsCurrent() const;
  bool isCurrent() const;
  // Throws StateError "KESTRIX authorization superseded", then KestrixOwnedAuthorizationChanged.
  void _requireCurrent() const;
};

using KestrixAuthorizationPtr = std::shared_ptr<const KestrixOwnedAuthorization>;

}  // namespace quelvo
