#pragma once
// After a paid checkout: whether to offer the referral programme's invite, showing it, and the
// per-account record that offers it at most once per tier a month and never after three offers
// in a row were closed without acting.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "models/referral.h"
#include "services/my_api/data_or_failure.h"
#include "utils/seam.h"

namespace quelvo {

class NavigatorState;

enum class InviteTrigger { gateway, applePay, appStore, balance };
const char* inviteTriggerWire(InviteTrigger trigger);

struct InviteOffer {
  std::string accountKey;
  ReferralSummary summary;
  InviteTrigger trigger = InviteTrigger::gateway;
  int64_t showIndex = 0;
  std::string tier = "personal";

  bool promo() const;
  nlohmann::ordered_json baseProps() const;
};

struct InviteFrequency {
  int64_t shows = 0;
  std::optional<int64_t> lastShownMs;
  std::set<std::string> tiers;
  int64_t ignored = 0;

  using Clock = std::chrono::system_clock;
  bool due(Clock::time_point now, const std::string& tier) const;
  InviteFrequency shown(Clock::time_point now, const std::string& tier) const;
  InviteFrequency closed(bool acted) const;
  static InviteFrequency decode(const std::optional<std::string>& text);
  std::string encode() const;
};

// Set by the invite sheet when the link was copied, or shared with success or "unavailable".
struct InviteSheetSession {
  bool acted = false;
};

enum class InviteSheetExit { details, notNow, closeButton };

// The referral programme's invite sheet. Until it is built in, nothing is shown, and an offer
// stops before anything is stored or sent.
struct InviteSheetSeams {
  Seam<bool()> available;
  // None: dismissed without an exit.
  Seam<Task<std::optional<InviteSheetExit>>(NavigatorState* navigator, InviteOffer offer,
                                            std::shared_ptr<InviteSheetSession> session)>
      show;
};
InviteSheetSeams& inviteSheetSeams();

// What the offer needs of the rest of the program, fixed when the instance is made.
struct InviteCollaborators {
  std::function<std::chrono::system_clock::time_point()> now;
  std::function<bool()> tvMode;
  std::function<bool()> signedIn;
  std::function<std::optional<std::string>()> accountKey;
  std::function<Task<DataOrFailure<ReferralSummary>>()> referralSummary;
  std::function<void(const std::string& name, nlohmann::ordered_json props)> send;
  std::function<void(NavigatorState& navigator)> openReferralPage;
  static InviteCollaborators program();
};

inline constexpr auto kInviteSummaryLimit = std::chrono::seconds(10);
inline constexpr auto kInviteShowDelay = std::chrono::milliseconds(450);

class InviteAfterPayment {
 public:
  static InviteAfterPayment& instance();
  // A fresh instance with these collaborators (the program's by default), enabled as asked.
  static void resetForTest(std::optional<InviteCollaborators> collaborators = std::nullopt,
                           bool enabled = false);

  explicit InviteAfterPayment(InviteCollaborators collaborators, bool enabled);

  Task<void> afterPayment(InviteTrigger trigger, NavigatorState* navigator);
  Task<std::optional<InviteOffer>> prepare(InviteTrigger trigger, std::string tier = "personal");
  Task<void> present(NavigatorState* navigator, Task<std::optional<InviteOffer>> offer);
  Task<std::optional<InviteFrequency>> dueState(std::string accountKey, std::string tier);
  static std::string storageKey(const std::string& accountKey);

  bool enabled() const { return enabled_; }

 private:
  Task<std::optional<InviteOffer>> prepareChecked(InviteTrigger trigger, std::string tier);
  Task<void> presentChecked(NavigatorState* navigator, Task<std::optional<InviteOffer>> offer);
  Task<void> update(std::string accountKey, std::function<InviteFrequency(InviteFrequency)> change);

  InviteCollaborators c_;
  bool enabled_;
  std::set<std::string> runSet_;
  LifetimeGuard lifetime_;
};

}  // namespace quelvo
