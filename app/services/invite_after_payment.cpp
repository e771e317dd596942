/*
 * Decides after a paid checkout whether to offer a referral invite, shows it and keeps a record of
 * the outcome for the account. afterPayment() hands the task from prepare() to present(): the
 * first reads the stored record and asks for the referral summary, the second waits, marks the
 * offer as shown, opens the sheet and records how it was closed. Failures other than cancellation
 * are logged and do not reach the caller. runSet_ holds the account and tier pairs shown by this
 * instance, and lifetime tokens are checked after waits because the instance may be replaced
 * meanwhile.
 */
#include "services/invite_after_payment.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "foundation/scheduler.h"
#include "foundation/test_mode.h"
#include "models/wire_name_table.h"
#include "services/my_api/my_api.h"
#include "services/my_api/referral_api.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"
#include "utils/tv_device.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

constexpr Logger kInviteAfterPaymentLog("INVITE");
constexpr const char* kInviteStoragePrefix = "invite_after_payment.v1.";
// Thirty days: 30 * 86,400 s = 2,592,000 s.
constexpr auto kInviteRepeatAfter = std::chrono::seconds(2'592'000);

std::string inviteRunKey(const std::string& accountKey, const std::string& tier) {
  return accountKey + "|" + tier;
}

// Reads a count or a time. A missing key, a value that is not an integer, such as 2.5 or "3", and
// a number below 1 give 0, so a damaged record decodes to zeros instead of throwing.
int64_t inviteWholeAtLeastOne(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return 0;
  const int64_t value = it->get<int64_t>();
  return value >= 1 ? value : 0;
}

Task<DataOrFailure<ReferralSummary>> inviteProgramSummary() {
  return ReferralApi::getReferralSummary();
}

void inviteProgramSend(const std::string& name, nlohmann::ordered_json props) {
  AppActionEvents::send(name, std::move(props));
}

void inviteProgramReferralPage(NavigatorState& navigator) {
  spawn(pages().open(navigator.context(), kReferralPageRoute), "referral page");
}

Task<std::optional<InviteSheetExit>> inviteSheetNotShown(NavigatorState*, InviteOffer,
                                                         std::shared_ptr<InviteSheetSession>) {
  return readyTask(std::optional<InviteSheetExit>());
}

constexpr WireNameTable<InviteTrigger, 4> kTriggerWires{{
    {InviteTrigger::gateway, "gateway"},
    {InviteTrigger::applePay, "apple_pay"},
    {InviteTrigger::appStore, "app_store"},
    {InviteTrigger::balance, "balance"},
}};

}  // namespace

// data() can serve as a C string because the names in the table and the fallback are
// null-terminated literals.
const char* inviteTriggerWire(InviteTrigger trigger) {
  return wireNameIn(kTriggerWires, trigger).value_or("gateway").data();
}

bool InviteOffer::promo() const {
  return summary.inviteePromo && summary.inviteePromo->enabled && summary.inviteePromo->available;
}

nlohmann::ordered_json InviteOffer::baseProps() const {
  return {{"placement", "after_payment"},
          {"surface", "app"},
          {"promo", promo()},
          {"rate_bps", summary.rateBps},
          {"first_rate_bps", summary.firstPaymentRateBps},
          {"vpn_tier", tier}};
}

// Three ignored offers in a row end the offers; after that, a record without a time is due, and so
// is a tier not shown yet. A tier shown before waits, counted from the last show of any tier:
// personal shown on day 0 and another tier on day 20 make personal due again on day 50.
bool InviteFrequency::due(Clock::time_point now, const std::string& tier) const {
  if (ignored >= 3) return false;
  if (!lastShownMs) return true;
  if (!tiers.contains(tier)) return true;
  // The stored time may be damaged: one the clock cannot hold reads as never shown.
  const auto last = Clock::time_point(
      saturatingDuration<Clock::duration>(std::chrono::milliseconds(*lastShownMs)));
  if (atClockEnd(last)) return true;
  // A last show later than now, as after the clock was set back, gives a difference below thirty
  // days, so the offer waits.
  return saturatingSince(now, last) >= kInviteRepeatAfter;
}

InviteFrequency InviteFrequency::shown(Clock::time_point now, const std::string& tier) const {
  InviteFrequency next = *this;
  next.shows = saturatingAdd(shows, 1);
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  // Rounds down to whole milliseconds on both sides of the epoch, where plain division would round
  // toward zero: 1,999 µs gives 1, and -1 µs gives -((1 + 999) / 1000) = -1.
  next.lastShownMs = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
  next.tiers.insert(tier);
  return next;
}

InviteFrequency InviteFrequency::closed(bool acted) const {
  InviteFrequency next = *this;
  // Acting on an offer clears the run of ignored ones: a count of 2 becomes 0 when acted,
  // otherwise 3, at which due() stops offering.
  next.ignored = acted ? 0 : saturatingAdd(ignored, 1);
  return next;
}

// Missing text, broken JSON or a value that is not an object gives an empty record, which due()
// reads as never shown. Parsing runs with exceptions off, so the discarded check has to come
// before any use of the value.
InviteFrequency InviteFrequency::decode(const std::optional<std::string>& text) {
  if (!text) return {};
  const nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return {};
  InviteFrequency state;
  state.shows = inviteWholeAtLeastOne(value, "shows");
  if (const int64_t last = inviteWholeAtLeastOne(value, "last_shown"); last >= 1) {
    state.lastShownMs = last;
  }
  state.ignored = inviteWholeAtLeastOne(value, "ignored");
  const auto tiers = value.find("tiers");
  if (tiers != value.end() && tiers->is_array()) {
    for (const auto& tier : *tiers) {
      if (tier.is_string()) state.tiers.insert(tier.get<std::string>());
    }
  } else if (state.shows >= 1) {
    // A record that counts shows but holds no tiers array is taken as shown for personal, so that
    // tier keeps its thirty-day wait instead of being due at once.
    state.tiers.insert("personal");
  }
  return state;
}

// Writes the keys that decode() reads. last_shown is left out when there is no time, and decode()
// turns the missing key back into none.
std::string InviteFrequency::encode() const {
  nlohmann::ordered_json out;
  out["shows"] = shows;
  if (lastShownMs) out["last_shown"] = *lastShownMs;
  out["ignored"] = ignored;
  out["tiers"] = std::vector<std::string>(tiers.begin(), tiers.end());  // the set is sorted
  return out.dump();
}

InviteSheetSeams& inviteSheetSeams() {
  static InviteSheetSeams seams{
      {"InviteFriendSheet::available", [] { return false; }},
      {"InviteFriendSheet", inviteSheetNotShown},
  };
  return seams;
}

InviteCollaborators InviteCollaborators::program() {
  return {.now = [] { return scheduler().wallNow(); },
          .tvMode = [] { return TvDevice::active(); },
          .signedIn = [] { return MyAPI::auth(); },
          .accountKey = [] { return MyAPI::accountKey(); },
          .referralSummary = inviteProgramSummary,
          .send = inviteProgramSend,
          .openReferralPage = inviteProgramReferralPage};
}

InviteAfterPayment& InviteAfterPayment::instance() {
  auto& slot = processSlot<InviteAfterPayment>();
  // Made on first use. In test mode the instance starts disabled, so payments in tests offer
  // nothing unless resetForTest() enables it.
  if (!slot)
    slot = std::make_unique<InviteAfterPayment>(InviteCollaborators::program(), !isTestMode());
  return *slot;
}

void InviteAfterPayment::resetForTest(std::optional<InviteCollaborators> collaborators,
                                      bool enabled) {
  // Replacing the slot destroys the old instance; its suspended coroutines notice through their
  // lifetime tokens.
  processSlot<InviteAfterPayment>() = std::make_unique<InviteAfterPayment>(
      collaborators ? std::move(*collaborators) : InviteCollaborators::program(), enabled);
}

InviteAfterPayment::InviteAfterPayment(InviteCollaborators collaborators, bool enabled)
    : c_(std::move(collaborators)), enabled_(enabled) {}

std::string InviteAfterPayment::storageKey(const std::string& accountKey) {
  return kInviteStoragePrefix + accountKey;
}

Task<void> InviteAfterPayment::afterPayment(InviteTrigger trigger, NavigatorState* navigator) {
  if (!enabled_) co_return;
  auto presenting = present(navigator, prepare(trigger, "personal"));
  co_await presenting;
}

Task<std::optional<InviteOffer>> InviteAfterPayment::prepare(InviteTrigger trigger,
                                                             std::string tier) {
  std::string error;
  try {
    auto preparing = prepareChecked(trigger, std::move(tier));
    co_return co_await preparing;
  } catch (...) {
    // Cancellation has to travel on to the awaiting code; any other failure ends as a debug line
    // and no offer.
    rethrowIfCancelled();
    error = describeCurrentException().logLine();
  }
  kInviteAfterPaymentLog.debug("skipped: {}", error);
  co_return std::nullopt;
}

Task<std::optional<InviteOffer>> InviteAfterPayment::prepareChecked(InviteTrigger trigger,
                                                                    std::string tier) {
  if (!enabled_) co_return std::nullopt;
  // The local checks come before the summary, so a TV, a signed-out user or a tier still in its
  // wait causes no request.
  if (c_.tvMode() || !c_.signedIn()) co_return std::nullopt;
  const std::optional<std::string> key = c_.accountKey();
  if (!key || key->empty()) co_return std::nullopt;
  // Taken before the first wait and tested after the later ones: once the instance is gone, c_ and
  // the other members must not be touched.
  const Alive alive = lifetime_.token();
  auto due = dueState(*key, tier);
  const std::optional<InviteFrequency> state = co_await due;
  if (!alive || !state) co_return std::nullopt;
  auto asking = withTimeout(c_.referralSummary(), kInviteSummaryLimit);
  const std::optional<DataOrFailure<ReferralSummary>> answer = co_await asking;
  if (!alive) co_return std::nullopt;
  // Thrown so that prepare() logs a late answer as skipped; the returns around it end without a
  // log line from here.
  if (!answer) throw std::runtime_error("the referral summary did not come in time");
  if (!answer->isSuccess() || !answer->value()) co_return std::nullopt;
  const ReferralSummary& summary = *answer->value();
  const auto link = summary.link;
  const bool blank =
      std::all_of(link.begin(), link.end(), [](unsigned char ch) { return std::isspace(ch) != 0; });
  // An offer needs a link with at least one visible character and a rate of at least 1. An empty
  // link counts as blank, since all_of is true on an empty range.
  if (blank || summary.rateBps < 1) co_return std::nullopt;
  // The user may have signed out or switched accounts during the wait of up to ten seconds, and
  // the summary would then belong to another account.
  if (!c_.signedIn() || c_.accountKey() != key) co_return std::nullopt;
  // showIndex is the number this offer would get: two earlier shows give 3. Nothing is counted
  // until presentChecked() marks the show.
  co_return InviteOffer{.accountKey = *key,
                        .summary = summary,
                        .trigger = trigger,
                        .showIndex = saturatingAdd(state->shows, 1),
                        .tier = tier};
}

// Returns the record only when an offer is due. A failed read counts as an empty record, so
// storage trouble leads to an offer rather than to silence; runSet_ still holds it to one for the
// account and tier in this instance.
Task<std::optional<InviteFrequency>> InviteAfterPayment::dueState(std::string accountKey,
                                                                  std::string tier) {
  if (runSet_.contains(inviteRunKey(accountKey, tier))) co_return std::nullopt;
  const Alive alive = lifetime_.token();
  InviteFrequency state;
  std::string error;
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    state = InviteFrequency::decode(prefs->getString(storageKey(accountKey)));
  } catch (...) {
    rethrowIfCancelled();
    error = describeCurrentException().logLine();
  }
  if (!error.empty()) kInviteAfterPaymentLog.debug("state not read: {}", error);
  if (!alive) co_return std::nullopt;
  if (!state.due(c_.now(), tier)) co_return std::nullopt;
  co_return state;
}

// Reads the stored record anew and writes the changed one, instead of saving the copy read in
// prepare(), so that a change stored meanwhile is kept. change runs between the read and the start
// of the write without a suspension. A failed write is logged and the caller goes on.
Task<void> InviteAfterPayment::update(std::string accountKey,
                                      std::function<InviteFrequency(InviteFrequency)> change) {
  std::string error;
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    const std::string key = storageKey(accountKey);
    const InviteFrequency next = change(InviteFrequency::decode(prefs->getString(key)));
    auto writing = prefs->setString(key, next.encode());
    if (!co_await writing) error = "the preferences were not written";
  } catch (...) {
    rethrowIfCancelled();
    error = describeCurrentException().logLine();
  }
  if (!error.empty()) kInviteAfterPaymentLog.debug("state not saved: {}", error);
}

Task<void> InviteAfterPayment::present(NavigatorState* navigator,
                                       Task<std::optional<InviteOffer>> offer) {
  std::string error;
  try {
    auto presenting = presentChecked(navigator, std::move(offer));
    co_await presenting;
  } catch (...) {
    rethrowIfCancelled();
    error = describeCurrentException().logLine();
  }
  if (!error.empty()) kInviteAfterPaymentLog.debug("not shown: {}", error);
}

Task<void> InviteAfterPayment::presentChecked(NavigatorState* navigator,
                                              Task<std::optional<InviteOffer>> offering) {
  const Alive alive = lifetime_.token();
  // Taken before the first wait, because the raw pointer says nothing about whether the navigator
  // still exists. A null navigator is guarded through this token too, so it has to be tested
  // before navigator is dereferenced.
  const Alive navigatorAlive = navigator ? navigator->alive() : Alive();
  const std::optional<InviteOffer> offer = co_await offering;
  if (!alive || !offer) co_return;
  co_await sleep(kInviteShowDelay);
  // The instance and the navigator can both go away during the delay, and a navigator can outlive
  // its place in the tree, so all three conditions are checked.
  if (!alive || !navigatorAlive || !navigator->mounted()) co_return;
  const std::string runKey = inviteRunKey(offer->accountKey, offer->tier);
  // Two payments close together can both pass dueState() before either is shown; the second one
  // stops here.
  if (runSet_.contains(runKey)) co_return;
  // Without the sheet nothing is offered, so nothing counts as shown or ignored.
  if (!inviteSheetSeams().available()) co_return;
  // Inserted before the record is written, since update() suspends and a second call could
  // otherwise pass the check above.
  runSet_.insert(runKey);
  const auto now = c_.now();
  const std::string tier = offer->tier;
  auto marking =
      update(offer->accountKey, [now, tier](InviteFrequency s) { return s.shown(now, tier); });
  // Stored before the sheet opens, so a program closed while the sheet is up has still counted the
  // show.
  co_await marking;
  if (!alive) co_return;
  nlohmann::ordered_json shown = offer->baseProps();
  shown["trigger"] = inviteTriggerWire(offer->trigger);
  shown["show_index"] = offer->showIndex;
  c_.send("invite_friend_shown", std::move(shown));
  auto session = std::make_shared<InviteSheetSession>();
  if (!navigatorAlive || !navigator->mounted()) co_return;
  auto showing = inviteSheetSeams().show(navigator, *offer, session);
  const std::optional<InviteSheetExit> exit = co_await showing;
  if (!alive) co_return;
  // Opening the details is neither a close nor a reset: update() is not called, and the count of
  // ignored offers stays as it was.
  if (exit == InviteSheetExit::details) {
    c_.send("invite_friend_details_opened", offer->baseProps());
    if (navigatorAlive && navigator->mounted()) c_.openReferralPage(*navigator);
    co_return;
  }
  nlohmann::ordered_json closed = offer->baseProps();
  // An empty exit equals neither value and so becomes "backdrop".
  closed["how"] = exit == InviteSheetExit::notNow        ? "not_now"
                  : exit == InviteSheetExit::closeButton ? "close_button"
                                                         : "backdrop";
  closed["acted"] = session->acted;
  c_.send("invite_friend_closed", std::move(closed));
  const bool acted = session->acted;
  auto closing = update(offer->accountKey, [acted](InviteFrequency s) { return s.closed(acted); });
  co_await closing;
}

}  // namespace quelvo
