/*
 * Finds referral codes in links or plain text, keeps them in Prefs and sends them to the backend
 * after sign-in. consider (for links) and matchDeferredOnce (for the install-time match) both save
 * the promo, then the plan, then the code with its source. attachIfPending later reads code and
 * source, sends them and, on an answer, clears the code and sets the attached flag, which blocks
 * further sends and matches. The state lives in Prefs, where failures are absorbed rather than
 * thrown to callers; planRevision_ tells listeners to read the invite again.
 */
#include "services/referral_links.h"

#include <glib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "foundation/scheduler.h"
#include "foundation/uuid.h"
#include "models/lenient_text.h"
#include "models/referral.h"
#include "services/links/incoming_link_uri.h"
#include "services/links/pending_link_value.h"
#include "services/my_api/my_api.h"
#include "services/my_api/referral_api.h"
#include "services/prefs/prefs.h"
#include "services/promo_links.h"

namespace quelvo {
namespace {

constexpr Logger kReferralLinksLog("ReferralLinks");
constexpr auto kReferralReadyLimit = std::chrono::seconds(10);

// Capital letters without I, O and S, and digits without 0, 1 and 5, 6 to 16 in all. _valid
// removes hyphens and folds case before this is applied.
const Regex& referralCodeShape() {
  static const auto* shape = new Result<Regex>(Regex::compile("^[A-HJ-NP-RT-Z2-46-9]{6,16}$"));
  return shape->value();
}

ReferralLinks*& referralLinksSlot() {
  static ReferralLinks* slot = new ReferralLinks();
  return slot;
}

// Takes trimmed text and reads it as a link first, then as a bare query; a plain code has no "="
// and so gives none. It does not check whose link it is: callers must pass codeFromText first.
std::optional<std::string> referralParam(std::string_view trimmed, const char* name) {
  if (const auto uri = IncomingLinkUri::parse(trimmed)) return uri->queryValue(name);
  const auto query = ReferralLinks::_bareQuery(trimmed);
  const auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

// Turns a store that cannot be opened into null, so readers can fall back to their absent value
// without a try block of their own.
Task<Prefs*> referralLinksPrefs() {
  try {
    Task<Prefs*> opening = Prefs::instance();
    co_return co_await opening;
  } catch (const std::exception&) {
    kReferralLinksLog.warn("preferences unavailable: {}", describeCurrentException().type);
  }
  co_return nullptr;
}

// Removes the keys in order; the first failing removal stops the rest.
Task<void> referralLinksRemove(std::vector<std::string> keys) {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return;
  for (std::string& key : keys) {
    try {
      Task<bool> removing = prefs->remove(std::move(key));
      if (!co_await removing) co_return;
    } catch (const std::exception&) {
      co_return;
    }
  }
}

Task<std::optional<std::string>> referralStoredCode() {
  Task<std::optional<std::string>> reading = ReferralLinks::pendingCode();
  co_return co_await reading;
}

}  // namespace

ReferralLinks& ReferralLinks::instance() { return *referralLinksSlot(); }

void ReferralLinks::resetForTest() {
  // An old instance may still be awaited by a running match: it is retired, never freed.
  static auto* retired = new std::vector<ReferralLinks*>();
  retired->push_back(referralLinksSlot());
  referralLinksSlot() = new ReferralLinks();
}

TestModeSwitch& ReferralLinks::deferredEnabled() {
  static TestModeSwitch enabled;
  return enabled;
}

// "abcd-2346" becomes "ABCD2346" and passes; "ab-cd" becomes "ABCD", which is too short.
// Characters other than a to z and "-" go through unchanged and are left for the shape to refuse.
std::optional<std::string> ReferralLinks::_valid(std::string_view text) {
  std::string code;
  for (char c : trimText(text)) {
    if (c == '-') continue;
    code += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (!referralCodeShape().matches(code)) return std::nullopt;
  return code;
}

// One bad pair empties the whole result: "ref=ABCD2346&plan" gives no pairs because "plan" has no
// "=". Names are taken as written, without decoding, and the last of several equal names wins.
std::map<std::string, std::string> ReferralLinks::_bareQuery(std::string_view text) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further "&" the end is the text's size, so start then moves past it and the loop
    // stops. A trailing "&" leaves start equal to the size, and the empty pair it yields is
    // refused.
    const std::size_t end = std::min(text.find('&', start), text.size());
    const std::string_view pair = text.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0) return {};
    const std::string name(pair.substr(0, eq));
    std::string value(pair.substr(eq + 1));
    // Must come before unescaping, or an escaped plus would turn into a space too: "a+b%2Bc" gives
    // "a b+c".
    for (char& c : value)
      if (c == '+') c = ' ';
    char* decoded = g_uri_unescape_string(value.c_str(), nullptr);
    // GLib returns null for a broken escape or an escaped NUL. A raw NUL needs its own test,
    // because c_str() would end the value there.
    if (!decoded || value.find('\0') != std::string::npos) {
      g_free(decoded);
      return {};
    }
    out[name] = decoded;
    g_free(decoded);
    start = end + 1;
  }
  return out;
}

std::optional<std::string> ReferralLinks::codeFromText(std::optional<std::string_view> text) {
  const auto bounded = boundedLinkText(text, kReferralLinkTextLimit);
  if (!bounded) return std::nullopt;
  const std::string& trimmed = *bounded;
  if (const auto uri = IncomingLinkUri::parse(trimmed)) {
    // A link that parses but is not ours ends the search; it is not tried again as a query or a
    // plain code.
    if (!uri->isOurs()) return std::nullopt;
    // The first form that fits decides, even with a refused code.
    if (auto code = uri->kindValue("r")) return _valid(*code);
    if (auto code = uri->queryValue("ref_code")) return _valid(*code);
    if (auto code = uri->queryValue("ref")) return _valid(*code);
    return std::nullopt;
  }
  if (trimmed.find('=') != std::string::npos) {
    const auto query = _bareQuery(trimmed);
    // ref_code goes before ref, whatever their order: "ref=AAAAAA&ref_code=BBBBBB" gives BBBBBB.
    // If ref_code is present but refused, ref is not tried.
    auto it = query.find("ref_code");
    if (it == query.end()) it = query.find("ref");
    if (it == query.end()) return std::nullopt;
    return _valid(it->second);
  }
  return _valid(trimmed);
}

std::optional<std::string> ReferralLinks::planFromText(std::optional<std::string_view> text) {
  // A plan counts only beside a valid code, so the plan of a foreign link is ignored.
  if (!codeFromText(text)) return std::nullopt;
  const auto plan = referralParam(trimText(*text), "plan");
  if (!plan) return std::nullopt;
  const nlohmann::json value = *plan;
  return InvitePlan::fromLink(&value);
}

std::optional<std::string> ReferralLinks::promoFromText(std::optional<std::string_view> text) {
  // The same gate as for the plan; normalize may still refuse the promo text.
  if (!codeFromText(text)) return std::nullopt;
  const auto promo = referralParam(trimText(*text), "promo");
  if (!promo) return std::nullopt;
  return PromoLinks::normalize(*promo);
}

Task<bool> ReferralLinks::consider(std::optional<std::string> text, std::string source) {
  ReferralLinks* self = this;
  const auto code = codeFromText(text);
  if (!code) co_return false;
  // Without a promo in the link, a promo saved earlier stays as it is.
  if (auto promo = promoFromText(text)) {
    Task<void> saving = PromoLinks::save(std::move(*promo));
    co_await saving;
  }
  // A referral link without a plan clears an earlier plan and its percent.
  Task<void> planning = self->setPendingPlan(planFromText(text), std::nullopt);
  co_await planning;
  Task<void> storing = self->setPendingCode(*code, std::move(source));
  co_await storing;
  // True means a code was found; a failed write shows only in the log.
  co_return true;
}

// Replaces an earlier code and source. A false from the store is thrown, so it takes the same
// logged path as an exception and the steps after it are skipped.
Task<void> ReferralLinks::setPendingCode(std::string code, std::string source) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    Task<bool> storingCode = prefs->setString(kReferralPendingCodeKey, code);
    if (!co_await storingCode) throw std::runtime_error("not written");
    Task<bool> storingSource = prefs->setString(kReferralPendingSourceKey, source);
    if (!co_await storingSource) throw std::runtime_error("not written");
  } catch (const std::exception&) {
    kReferralLinksLog.warn("ReferralLinks: не удалось сохранить код: {}",
                           describeCurrentException().logLine());
  }
}

// Checks the plan itself, since the deferred match passes the backend's value directly. A refused
// plan is treated like no plan and removes the stored one.
Task<void> ReferralLinks::setPendingPlan(std::optional<std::string> plan,
                                         std::optional<int64_t> promoPercent) {
  ReferralLinks* self = this;
  std::optional<std::string> checked;
  if (plan) {
    const nlohmann::json value = *plan;
    checked = InvitePlan::fromLink(&value);
  }
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (!checked) {
      Task<bool> removing = prefs->remove(kReferralPendingPlanKey);
      if (!co_await removing) throw std::runtime_error("not removed");
    } else {
      Task<bool> storing = prefs->setString(kReferralPendingPlanKey, *checked);
      if (!co_await storing) throw std::runtime_error("not written");
      // A new plan shows the invite banner again.
      Task<bool> undismissing = prefs->remove(kReferralInviteBannerDismissedKey);
      if (!co_await undismissing) throw std::runtime_error("not removed");
    }
    // The percent is kept only together with an accepted plan. A new plan without a percent
    // removes the old percent, so pendingInvite cannot pair it with the wrong offer.
    if (!checked || !promoPercent) {
      Task<bool> removing = prefs->remove(kReferralPendingPromoPercentKey);
      if (!co_await removing) throw std::runtime_error("not removed");
    } else {
      Task<bool> storing = prefs->setInt(kReferralPendingPromoPercentKey, *promoPercent);
      if (!co_await storing) throw std::runtime_error("not written");
    }
  } catch (const std::exception&) {
    kReferralLinksLog.warn("ReferralLinks: не удалось сохранить план: {}",
                           describeCurrentException().logLine());
  }
  // Stays outside the try block so that listeners read again even if only some of the writes went
  // through.
  self->planRevision_.setValue(self->planRevision_.value() + 1);
}

Task<std::optional<std::string>> ReferralLinks::pendingCode() {
  return pendingLinkValue(kReferralPendingCodeKey);
}

// An unreadable store counts as not attached.
Task<bool> ReferralLinks::attachedOnce() {
  try {
    Prefs* prefs = co_await Prefs::instance();
    co_return prefs->getBool(kReferralAttachedOnceKey).value_or(false);
  } catch (const std::exception&) {
    co_return false;
  }
}

// A new id is returned only after it was stored, so the id sent with the match is the one
// installId() reads later for the attach call. An empty stored id counts as absent.
Task<std::optional<std::string>> ReferralLinks::_installId(bool create) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (auto id = prefs->getString(kReferralInstallIdKey); id && !id->empty()) co_return id;
    if (!create) co_return std::nullopt;
    std::string id = uuidV4();
    Task<bool> storing = prefs->setString(kReferralInstallIdKey, id);
    if (!co_await storing) co_return std::nullopt;
    co_return id;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// Asks the backend for a code matched to this installation. The checked flag ends the matter for
// good: it is set when asking is pointless or when an answer arrived. A failed request leaves it
// unset, so a later call may ask again.
Task<std::optional<ReferralDeferredStatus>> ReferralLinks::matchDeferredOnce(Task<void> ready) {
  ReferralLinks* self = this;
  if (!deferredEnabled().on()) co_return std::nullopt;
  try {
    // The result is ignored: the match goes on whether ready finished or the limit passed.
    Task<bool> waiting = withTimeout(std::move(ready), kReferralReadyLimit);
    (void)co_await waiting;
  } catch (const std::exception&) {
    // A dispatcher that failed still lets the match run.
  }
  Prefs* prefs = nullptr;
  try {
    prefs = co_await Prefs::instance();
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (!prefs) co_return std::nullopt;
  if (prefs->getBool(kReferralDeferredCheckedKey).value_or(false)) co_return std::nullopt;
  const int64_t attempts = prefs->getInt(kReferralDeferredAttemptsKey).value_or(0);
  Task<bool> attachedReading = attachedOnce();
  const bool attached = co_await attachedReading;
  Task<std::optional<std::string>> codeReading = referralStoredCode();
  const bool codePending = (co_await codeReading).has_value();
  // Each of these closes the match without a request. With a limit of 3, stored counts 0, 1 and 2
  // may still ask; a count of 3 sets the flag instead.
  if (MyAPI::auth() || attached || codePending || attempts >= kReferralDeferredAttempts) {
    Task<bool> finishing = prefs->setBool(kReferralDeferredCheckedKey, true);
    (void)co_await finishing;
    co_return std::nullopt;
  }
  // Counted before asking: a request lost in transport still uses its attempt.
  Task<bool> counting = prefs->setInt(kReferralDeferredAttemptsKey, attempts + 1);
  (void)co_await counting;
  // Runs after the count was raised, so failing to store an id also uses up an attempt.
  Task<std::optional<std::string>> identifying = _installId(true);
  const std::optional<std::string> id = co_await identifying;
  if (!id) co_return std::nullopt;
  std::optional<ReferralDeferredMatch> match;
  try {
    Task<DataOrFailure<ReferralDeferredMatch>> asking =
        ReferralApi::matchDeferredReferral(*id, "linux");
    auto answer = co_await asking;
    if (answer.isSuccess() && answer.value()) match = *answer.value();
  } catch (const std::exception&) {
  }
  // Left open: the next start asks again until the attempts are used.
  if (!match) co_return std::nullopt;
  // Set for any answer, also an unmatched one, and before the code is stored.
  Task<bool> finishing = prefs->setBool(kReferralDeferredCheckedKey, true);
  (void)co_await finishing;
  if (match->status != ReferralDeferredStatus::matched) co_return match->status;
  const auto code = _valid(match->code);
  // A code a link stored during the request wins over the match.
  Task<std::optional<std::string>> again = referralStoredCode();
  const bool storedMeanwhile = (co_await again).has_value();
  // A match with an unusable code, or one that lost to a link, is reported as unmatched and leaves
  // the pending values alone.
  if (!code || storedMeanwhile) co_return ReferralDeferredStatus::unmatched;
  const auto promo = match->promoCode ? PromoLinks::normalize(*match->promoCode) : std::nullopt;
  if (promo) {
    Task<void> saving = PromoLinks::save(*promo);
    co_await saving;
  }
  // The percent belongs to the promo, so it is dropped when the promo is missing or refused.
  Task<void> planning =
      self->setPendingPlan(match->plan, promo ? match->promoPercent : std::nullopt);
  co_await planning;
  // attachIfPending compares the source with this exact text to decide whether to send the
  // installation id; change both together.
  Task<void> storing = self->setPendingCode(*code, "deferred_match");
  co_await storing;
  co_return ReferralDeferredStatus::matched;
}

// With the fallback "link", attachIfPending sends no installation id.
Task<std::string> ReferralLinks::pendingSource() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return "link";
  co_return prefs->getString(kReferralPendingSourceKey).value_or("link");
}

// The stored text is checked again on reading, so a value InvitePlan does not accept reads as no
// plan.
Task<std::optional<std::string>> ReferralLinks::pendingPlan() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return std::nullopt;
  const std::optional<std::string> stored = prefs->getString(kReferralPendingPlanKey);
  if (!stored) co_return std::nullopt;
  const nlohmann::json value(*stored);
  co_return InvitePlan::fromLink(&value);
}

std::optional<int64_t> ReferralLinks::percentFromCode(const std::string& code) {
  // ^[A-Z]+(\d{1,2})$ by hand: linear, and no locale in the way.
  size_t letters = 0;
  while (letters < code.size() && code[letters] >= 'A' && code[letters] <= 'Z') ++letters;
  // Only the length of what follows the letters; the loop checks that it is digits. "MAY07" has 3
  // letters and 2 digits and n goes 0, 7; "MAY125" has 3 left over and gives none.
  const size_t digits = code.size() - letters;
  if (letters == 0 || digits < 1 || digits > 2) return std::nullopt;
  int64_t n = 0;
  for (size_t i = letters; i < code.size(); ++i) {
    if (code[i] < '0' || code[i] > '9') return std::nullopt;
    n = n * 10 + (code[i] - '0');
  }
  // Two digits cannot exceed 99, so in practice this refuses "0" and "00".
  if (n < 1 || n > 99) return std::nullopt;
  return n;
}

// The plan decides whether there is an invite: a pending promo alone gives none, while a plan
// without a promo gives an invite with both promo fields empty.
Task<std::optional<PendingInvite>> ReferralLinks::pendingInvite() {
  Task<std::optional<std::string>> reading = pendingPlan();
  const std::optional<std::string> plan = co_await reading;
  if (!plan) co_return std::nullopt;
  PendingInvite invite{.plan = *plan};
  Task<std::optional<std::string>> promo = PromoLinks::pending();
  invite.promoCode = co_await promo;
  if (invite.promoCode) {
    Task<Prefs*> opening = referralLinksPrefs();
    Prefs* prefs = co_await opening;
    std::optional<int64_t> stored;
    if (prefs) stored = prefs->getInt(kReferralPendingPromoPercentKey);
    // A stored percent wins over the one in the code: with 30 stored, "SPRING25" shows 30; with
    // nothing stored, it shows 25.
    invite.promoPercent = stored ? stored : percentFromCode(*invite.promoCode);
  }
  co_return invite;
}

// An unreadable store means the banner counts as not dismissed.
Task<bool> ReferralLinks::inviteBannerDismissed() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  co_return prefs && prefs->getBool(kReferralInviteBannerDismissedKey).value_or(false);
}

Task<std::optional<std::string>> ReferralLinks::installId() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return std::nullopt;
  std::optional<std::string> id = prefs->getString(kReferralInstallIdKey);
  if (id && id->empty()) id.reset();
  co_return id;
}

// The flag lasts until setPendingPlan stores an accepted plan, which removes it.
Task<void> ReferralLinks::dismissInviteBanner() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (prefs) {
    try {
      Task<bool> storing = prefs->setBool(kReferralInviteBannerDismissedKey, true);
      co_await storing;
    } catch (const std::exception&) {
      kReferralLinksLog.warn("could not keep the dismissal");
    }
  }
  planRevision_.setValue(planRevision_.value() + 1);
}

Task<void> ReferralLinks::clearPendingCode() {
  // The code goes first: if its removal fails, the source stays beside it and a later attempt
  // still sends the right pair.
  Task<void> removing = referralLinksRemove({kReferralPendingCodeKey, kReferralPendingSourceKey});
  co_await removing;
}

Task<void> ReferralLinks::clearPendingPlan() {
  // The plan goes first; a percent left behind by a failed second removal is not shown, as
  // pendingInvite stops without a plan.
  Task<void> removing =
      referralLinksRemove({kReferralPendingPlanKey, kReferralPendingPromoPercentKey});
  co_await removing;
  planRevision_.setValue(planRevision_.value() + 1);
}

// The flag stops attachIfPending and matchDeferredOnce until reset() removes it. A failed write is
// dropped silently.
Task<void> ReferralLinks::markAttached() {
  Task<Prefs*> opening = referralLinksPrefs();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return;
  try {
    Task<bool> storing = prefs->setBool(kReferralAttachedOnceKey, true);
    co_await storing;
  } catch (const std::exception&) {
  }
}

// Removes only the attached flag. Pending values, the checked flag and the attempt count stay, so
// a finished install-time match is not repeated.
Task<void> ReferralLinks::reset() {
  Task<void> removing = referralLinksRemove({kReferralAttachedOnceKey});
  co_await removing;
}

Task<bool> ReferralLinks::attachIfPending() {
  if (!MyAPI::auth()) co_return false;
  // Captured before the first wait: what is stored belongs to the account the answer is for.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  Task<bool> answered = attachedOnce();
  if (co_await answered) co_return false;
  Task<std::optional<std::string>> reading = pendingCode();
  const std::optional<std::string> code = co_await reading;
  if (!code || code->empty()) co_return false;
  Task<std::string> sourceReading = pendingSource();
  const std::string source = co_await sourceReading;
  std::optional<std::string> id;
  // Only a code from the install-time match is sent with the installation id it was matched by.
  if (source == "deferred_match") {
    Task<std::optional<std::string>> idReading = installId();
    id = co_await idReading;
  }
  // The reads above suspend, so the account may have changed; sending now would attach the code to
  // the wrong user.
  if (!scope.isCurrent()) co_return false;
  Task<DataOrFailure<ReferralAttachResult>> attaching =
      ReferralApi::attachReferralCode(*code, id, source);
  const DataOrFailure<ReferralAttachResult> answer = co_await attaching;
  // A failure or an account change during the request keeps the code pending, so a later call can
  // send it again.
  if (!answer.isSuccess() || !scope.isCurrent()) {
    if (!answer.isSuccess()) kReferralLinksLog.info("attach failed, kept for the next time");
    co_return false;
  }
  kReferralLinksLog.info("attach answered {}", referralAttachResultName(*answer.value()));
  // Any answer ends the code, a refusal included. Should the clearing fail, the flag set next
  // still prevents another send.
  Task<void> clearing = clearPendingCode();
  co_await clearing;
  Task<void> marking = markAttached();
  co_await marking;
  co_return *answer.value() == ReferralAttachResult::attached;
}

}  // namespace quelvo
