#pragma once
// Company invitation links: the join token of a web or app link, kept in the preferences until
// the accept page handles it and announced to the shell. A link never joins a company by itself:
// it only stores and announces the token.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/serial_chain.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kBusinessPendingInvitationKey = "business_pending_invitation";
inline constexpr const char* kCouldNotPersistInvitation = "Could not persist company invitation";
inline constexpr const char* kCouldNotClearInvitation = "Could not clear company invitation";
inline constexpr std::size_t kJoinTokenLength = 43;
// Longer texts are no invitation link (a token link is far shorter).
inline constexpr std::size_t kInvitationLinkMaxLength = 2048;

class BusinessLinks {
 public:
  static BusinessLinks& instance();
  // Tests: a fresh instance (the announced value is cleared too).
  static void resetForTest();

  // The join token of an invitation link, or none. No side effects.
  static std::optional<std::string> tokenFromUri(const std::string& link);
  static bool isJoinToken(const std::string& text);

  // False at once for anything but an invitation link; else stores and announces the token.
  Task<bool> consider(std::string link);
  Task<std::optional<std::string>> pending();
  // Clears the stored token of the page state at `expectedGeneration`; false when a newer link
  // arrived or the stored token is another one.
  Task<bool> clear(int64_t expectedGeneration, std::string token);

  // The start-up's announcement of pending invitations.
  ValueNotifier<std::optional<std::string>>& pendingInvitation();
  int64_t generation() const { return generation_; }

  // The start-up seams' defaults become these.
  static void installStartupSeams();

 private:
  Task<bool> _store(std::string token, int64_t generation);
  Task<bool> _clearStored(std::string token, int64_t generation);
  static Task<std::optional<std::string>> readStoredInvitation();

  SerialChain chain_;
  int64_t generation_ = 0;
  std::optional<std::string> lastToken_;
};

}  // namespace quelvo
