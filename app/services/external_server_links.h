#pragma once
// Connect links for a server rented from an outside host: the payload in the link's fragment is
// validated, kept in the keyring until the user has signed in and confirmed it on the import page,
// and published to the shell through the start-up's pending notifier. A link never claims a server
// by itself.
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kExternalServerPendingKey = "external_server_pending_v1";
inline constexpr std::size_t kConnectLinkMaxLength = 1800;

class ExternalServerLinks {
 public:
  // The payload (the fragment as written) of a valid connect link, or none. No side effects.
  static std::optional<std::string> payloadFromText(const std::optional<std::string>& text);
  // Validates, stores the payload and publishes it; false for anything but a connect link. A failed
  // keyring write ends with its error and publishes nothing.
  static Task<bool> consider(std::string text);
  // The stored payload as it is, without validation.
  static Task<std::optional<std::string>> pending();
  // The notifier first, then the stored key.
  static Task<void> clear();
  // Whether a payload (the stored text, say) passes the link's rules.
  static bool isValidPayload(const std::string& payload);
  // The payload's "host"; only for payloads payloadFromText accepted (throws otherwise).
  static std::string host(const std::string& payload);
  // The start-up's pending notifier: none at every start.
  static ValueNotifier<std::optional<std::string>>& notifier();

  // The start-up seams' defaults become these.
  static void installStartupSeams();
};

}  // namespace quelvo
