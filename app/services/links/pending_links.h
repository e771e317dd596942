#pragma once
// The links that wait in preferences for the root object to open them: a gift code, a business
// invitation, a device link code (five minutes) and a share token. Their link handlers replace
// these seams with their own once they exist.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/task.h"

namespace quelvo {

void installPendingLinkStartupSeams();

// The token of an app link "quelvovpn://s/<token>" (32 to 64 of A-Z a-z 0-9 "_" "-"), else none.
std::optional<std::string> shareTokenFromAppLink(std::string_view link);
// Keeps the token pending (stored, then announced to the root, which offers it).
Task<void> setPendingShareToken(std::string token);
// Forgets the pending share token (stored and announced), so no later start offers it again.
// Never fails.
Task<void> clearPendingShareToken();

}  // namespace quelvo
