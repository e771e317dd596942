#pragma once
// The one entry point of links from outside: the initial link and every later one are offered to
// the link handlers in their fixed order (`linkHandlers()`), and a share-invitation token found in
// a link stays pending ("share_pending_invite_token") until the accept page accepts or dismisses
// it. The root opens that page when the pending token changes and after its first frame.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "utils/seam.h"

namespace quelvo {

inline constexpr const char* kSharePendingTokenKey = "share_pending_invite_token";
inline constexpr std::size_t kShareLinkTextLimit = 600;

// The other subsystems' link handlers in the order the dispatcher offers a link to them. Each
// entry defaults to that handler; tests replace them to watch the order.
struct LinkHandlers {
  using Reenter = std::function<void(std::string link, std::string source)>;
  Seam<bool(std::string, Reenter)> letterClickLinks;
  Seam<bool(std::string)> freeVpnLinks;
  Seam<bool(std::string, std::string)> purchaseLinks;
  Seam<bool(std::string)> businessLinksToken;
  Seam<Task<bool>(std::string)> businessLinks;
  Seam<bool(std::string)> externalServerPayload;
  Seam<Task<bool>(std::string)> externalServerLinks;
  // Declines until the gift module installs itself.
  Seam<bool(std::string)> giftCode;
  Seam<Task<bool>(std::string)> giftLinks;
  Seam<Task<void>(std::string)> promoLinks;
  Seam<Task<bool>(std::string)> deviceLinks;
  Seam<Task<bool>(std::string, std::string)> referralLinks;

  LinkHandlers();
};

LinkHandlers& linkHandlers();
// Tests: the table with its defaults only (the gift entry declining again).
void resetLinkHandlersForTest();

class ShareLinks {
 public:
  static ShareLinks& instance();

  // Dispatches the initial link (none too), waits for its tail, then follows the later links;
  // `ready` completes on a later turn. Runs once at start-up.
  Task<void> start();
  // Completes once the initial link has been dispatched and later links are followed; never
  // fails.
  Task<void> ready() const { return ready_.future(); }

  // Offers one link to the handlers; the entry source reaches only the purchase links.
  void _handleUri(std::optional<std::string> link, std::string entrySource = "link");
  // A click-counter link that resolved to a purchase link comes back here.
  static void reenter(std::string link, std::string source);

  static std::optional<std::string> tokenFromText(std::optional<std::string_view> text);
  static std::optional<std::string> _validToken(std::string_view text);

  Task<void> setPendingToken(std::string token);
  Task<void> clearPendingToken();
  static Task<std::optional<std::string>> pendingToken();
  // The start-up's notifier of the pending token (none at every start).
  ValueNotifier<std::optional<std::string>>& pendingTokenNotifier();

  // Tests: a fresh instance (the reception's subscription and the tail are dropped).
  static void resetForTest();

 private:
  Completer<void> ready_;
  std::optional<Task<void>> dispatchTail_;
  Subscription linkSubscription_;
};

// Installs the dispatcher and its start-up seams (start, ready, pending token, deferred match).
void installShareLinks();

}  // namespace quelvo
