/*
 * Dispatches links that reach the app from outside and keeps a share token found in one until it
 * is cleared. start() handles the initial link, waits for its tail, subscribes to later links and
 * then lets ready() complete. In _handleUri a handler that claims a link ends the dispatch,
 * asynchronous handlers are spawned, and an unclaimed link goes to a tail that tries a device code
 * before a referral code. The handlers sit in a replaceable table, and a pending token is held
 * both in the preferences and in the start-up notifier.
 */
#include "services/share_links.h"

#include <utility>
#include <vector>

#include "features/business/business_links.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"
#include "services/device_links.h"
#include "services/external_server_links.h"
#include "services/free_vpn/free_vpn_links.h"
#include "services/letter_click_links.h"
#include "services/link_reception.h"
#include "services/links/incoming_link_uri.h"
#include "services/links/pending_link_value.h"
#include "services/prefs/prefs.h"
#include "services/promo_links.h"
#include "services/purchase_links.h"
#include "services/referral_links.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

constexpr Logger kShareLinksLog("ShareLinks");

// Compiled on first use and kept for the life of the process. The anchors make the whole text
// count: 32 to 64 letters, digits, "_" or "-", so 31 characters fail and so does a token with a
// space inside.
const Regex& shareTokenShape() {
  static const auto* shape = new Result<Regex>(Regex::compile("^[A-Za-z0-9_-]{32,64}$"));
  return shape->value();
}

// Hands out the pointer itself by reference, so that resetForTest can put another instance in its
// place.
ShareLinks*& shareLinksSlot() {
  static ShareLinks* slot = new ShareLinks();
  return slot;
}

Task<bool> shareLinksDeclines(std::string) { co_return false; }

// The link is taken by value and so lives in the coroutine frame; the caller's string may be gone
// before this resumes.
Task<bool> shareLinksBusiness(std::string link) {
  Task<bool> considering = BusinessLinks::instance().consider(std::move(link));
  co_return co_await considering;
}

Task<bool> shareLinksDevice(std::string text) {
  Task<bool> considering = DeviceLinks::instance().consider(std::move(text));
  co_return co_await considering;
}

Task<bool> shareLinksReferral(std::string text, std::string source) {
  Task<bool> considering = ReferralLinks::instance().consider(std::move(text), std::move(source));
  co_return co_await considering;
}

// The dispatch's last step: a device-link code, else a referral code.
Task<void> shareLinksTail(std::optional<std::string> text, std::string referralSource) {
  // With no link the tail still exists as a task but ends at once, which gives start() something
  // to await.
  if (!text) co_return;
  // The text is copied here because the referral step below needs it again if the device handler
  // declines.
  Task<bool> device = linkHandlers().deviceLinks(*text);
  if (co_await device) co_return;
  Task<bool> referral = linkHandlers().referralLinks(*text, referralSource);
  (void)co_await referral;
}

}  // namespace

// The names label the seams; the lambdas adapt handlers whose signatures differ, turning an
// optional token or payload into a plain yes or no. The default giftCode says no, so the default
// giftLinks is not reached from _handleUri until giftCode is replaced.
LinkHandlers::LinkHandlers()
    : letterClickLinks("LetterClickLinks::consider",
                       [](std::string link, Reenter reenter) {
                         return LetterClickLinks::consider(link, std::move(reenter));
                       }),
      freeVpnLinks("FreeVpnLinks::consider",
                   [](std::string link) { return FreeVpnLinks::consider(link); }),
      purchaseLinks("PurchaseLinks::consider",
                    [](std::string link, std::string source) {
                      return PurchaseLinks::consider(link, source);
                    }),
      businessLinksToken(
          "BusinessLinks::tokenFromUri",
          [](std::string link) { return BusinessLinks::tokenFromUri(link).has_value(); }),
      businessLinks("BusinessLinks::consider", &shareLinksBusiness),
      externalServerPayload(
          "ExternalServerLinks::payloadFromText",
          [](std::string text) { return ExternalServerLinks::payloadFromText(text).has_value(); }),
      externalServerLinks("ExternalServerLinks::consider", &ExternalServerLinks::consider),
      giftCode("GiftLinks::codeFromText", [](std::string) { return false; }),
      giftLinks("GiftLinks::consider", &shareLinksDeclines),
      promoLinks("PromoLinks::consider", &PromoLinks::consider),
      deviceLinks("DeviceLinks::consider", &shareLinksDevice),
      referralLinks("ReferralLinks::consider", &shareLinksReferral) {}

namespace {
LinkHandlers*& linkHandlersSlot() {
  static LinkHandlers* slot = new LinkHandlers();
  return slot;
}
}  // namespace

LinkHandlers& linkHandlers() { return *linkHandlersSlot(); }

void resetLinkHandlersForTest() {
  // The old table may be in use by a running dispatch tail: it is retired, never freed.
  static auto* retired = new std::vector<LinkHandlers*>();
  retired->push_back(linkHandlersSlot());
  linkHandlersSlot() = new LinkHandlers();
}

ShareLinks& ShareLinks::instance() { return *shareLinksSlot(); }

void ShareLinks::resetForTest() {
  // The old instance may still be awaited by a running start: it is retired, never freed.
  static auto* retired = new std::vector<ShareLinks*>();
  retired->push_back(shareLinksSlot());
  shareLinksSlot() = new ShareLinks();
}

// A failure to get the initial link is logged and treated as no link, so the subscription and
// ready() still follow. The instance must outlive every suspension here, which is why resetForTest
// retires it.
Task<void> ShareLinks::start() {
  ShareLinks* self = this;
  std::optional<std::string> initial;
  try {
    Task<std::optional<std::string>> asking = LinkReception::instance().initialLink();
    initial = co_await asking;
  } catch (const std::exception&) {
    kShareLinksLog.warn("ShareLinks: initial link unavailable: {}",
                        describeCurrentException().logLine());
  }
  self->_handleUri(std::move(initial), "link");
  // Empty on a first run when a handler claimed the link, since _handleUri then returns before it
  // sets a tail. The task is copied because another dispatch may replace dispatchTail_ during the
  // wait.
  if (self->dispatchTail_) {
    try {
      Task<void> tail = *self->dispatchTail_;
      co_await tail;
    } catch (const std::exception&) {
      // The tail's handlers report their own failures.
    }
  }
  // Dropped before the new subscription is made; plain assignment would leave both alive for a
  // moment.
  self->linkSubscription_.reset();
  self->linkSubscription_ = LinkReception::instance().subscribe(
      [self](std::string link) { self->_handleUri(std::move(link), "link"); },
      [](std::string error) { kShareLinksLog.warn("ShareLinks: link stream error: {}", error); });
  // The completer is copied into the callback, so completion does not depend on this coroutine's
  // frame, and the zero delay puts it after start() has run to its end.
  Completer<void> ready = self->ready_;
  scheduler().after(Duration::zero(), [ready] { ready.complete(); });
}

// Static, so that it can be passed to the letter-click handler as a plain function. The source
// argument is ignored, and the link passes through the whole order again from the first handler.
void ShareLinks::reenter(std::string link, std::string) {
  // The resolved link is dispatched anew as the e-mail's.
  ShareLinks::instance()._handleUri(std::move(link), "letter");
}

// Runs without suspending. Order matters, because the first claim hides the link from all later
// handlers; purchase and promo handlers see it without being able to claim it.
void ShareLinks::_handleUri(std::optional<std::string> link, std::string entrySource) {
  LinkHandlers& h = linkHandlers();
  if (link) {
    if (h.letterClickLinks(*link, &ShareLinks::reenter)) return;
    if (h.freeVpnLinks(*link)) return;
    (void)h.purchaseLinks(*link, entrySource);
    // The synchronous test alone decides the claim. What the spawned handler later returns does
    // not bring the link back into the dispatch; the external server and gift steps work the same
    // way.
    if (h.businessLinksToken(*link)) {
      spawn(h.businessLinks(*link), "company invitation link");
      return;
    }
  }
  // From here on the link is read as text.
  const std::optional<std::string> text = link;
  if (text) {
    if (h.externalServerPayload(*text)) {
      spawn(h.externalServerLinks(*text), "external server link");
      return;
    }
    if (h.giftCode(*text)) {
      spawn(h.giftLinks(*text), "gift link");
      return;
    }
    // Spawned before the token check, so a link that carries a share token is offered to the promo
    // handler too.
    spawn(h.promoLinks(*text), "promo link");
    if (auto token = tokenFromText(*text)) {
      spawn(setPendingToken(std::move(*token)), "share link");
      return;
    }
  }
  // An http or https link gives "universal_link"; another scheme, a bare code or no link at all
  // keeps "link".
  std::string referralSource = "link";
  if (text) {
    const auto uri = IncomingLinkUri::parse(*text);
    if (uri && (uri->scheme == "https" || uri->scheme == "http")) referralSource = "universal_link";
  }
  // The same task is both spawned, so that it runs for later links nobody awaits, and kept for
  // start() to wait on.
  Task<void> tail = shareLinksTail(text, std::move(referralSource));
  spawn(tail, "link tail");
  dispatchTail_ = std::move(tail);
}

// Trims first and returns the trimmed form, so 40 valid characters with a space at either end
// still pass.
std::optional<std::string> ShareLinks::_validToken(std::string_view text) {
  const std::string trimmed = trimText(text);
  if (!shareTokenShape().matches(trimmed)) return std::nullopt;
  return trimmed;
}

std::optional<std::string> ShareLinks::tokenFromText(std::optional<std::string_view> text) {
  const auto bounded = boundedLinkText(text, kShareLinkTextLimit);
  if (!bounded) return std::nullopt;
  const std::string& trimmed = *bounded;
  // Text that parses as a link is judged as a link alone: a foreign one gives nothing and is not
  // tried as a bare token.
  if (const auto uri = IncomingLinkUri::parse(trimmed)) {
    if (!uri->isOurs()) return std::nullopt;
    // The first form that fits decides, even with a malformed token.
    if (auto token = uri->kindValue("s")) return _validToken(*token);
    if (auto value = uri->queryValue("share_token")) return _validToken(*value);
    return std::nullopt;
  }
  static constexpr std::string_view kTokenQuery = "share_token=";
  std::string_view rest(trimmed);
  // Accepts a pasted query piece as well as a bare token: "share_token=" plus 40 valid characters
  // loses its 12-character prefix and the 40 are checked. The view points into `bounded`, which
  // outlives it.
  if (rest.substr(0, kTokenQuery.size()) == kTokenQuery) rest.remove_prefix(kTokenQuery.size());
  return _validToken(rest);
}

ValueNotifier<std::optional<std::string>>& ShareLinks::pendingTokenNotifier() {
  return startupSeams().shareTokenPending;
}

// The notifier is set after the storage attempt whether or not that worked, so a failed write
// costs persistence but not the invitation in the current run.
Task<void> ShareLinks::setPendingToken(std::string token) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    Task<bool> storing = prefs->setString(kSharePendingTokenKey, token);
    if (!co_await storing) kShareLinksLog.warn("ShareLinks: could not persist token: not written");
  } catch (const std::exception&) {
    // The error only: the token is a bearer value.
    kShareLinksLog.warn("ShareLinks: could not persist token: {}",
                        describeCurrentException().logLine());
  }
  startupSeams().shareTokenPending.setValue(std::move(token));
}

Task<void> ShareLinks::clearPendingToken() {
  try {
    Prefs* prefs = co_await Prefs::instance();
    Task<bool> removing = prefs->remove(kSharePendingTokenKey);
    (void)co_await removing;
  } catch (const std::exception&) {
  }
  auto& notifier = startupSeams().shareTokenPending;
  // Skipped when nothing is pending, so a needless clear does not touch the notifier.
  if (notifier.value()) notifier.setValue(std::nullopt);
}

Task<std::optional<std::string>> ShareLinks::pendingToken() {
  return pendingLinkValue(kSharePendingTokenKey);
}

namespace {
// Looks the instance up when called, not when installed, so a replaced instance is the one
// started.
Task<void> shareLinksStart() {
  Task<void> starting = ShareLinks::instance().start();
  co_await starting;
}
Task<void> shareLinksReady() {
  Task<void> ready = ShareLinks::instance().ready();
  co_await ready;
}
Task<void> shareLinksDeferredMatch(Task<void> ready) {
  Task<std::optional<ReferralDeferredStatus>> matching =
      ReferralLinks::instance().matchDeferredOnce(std::move(ready));
  (void)co_await matching;
}
}  // namespace

// Starts nothing by itself; it must run before the start-up calls these seams.
void installShareLinks() {
  auto& s = startupSeams();
  s.startShareLinks.install(&shareLinksStart);
  s.initialLinkHandled.install(&shareLinksReady);
  s.matchDeferredReferral.install(&shareLinksDeferredMatch);
  s.pendingShareToken.install(&ShareLinks::pendingToken);
}

}  // namespace quelvo
