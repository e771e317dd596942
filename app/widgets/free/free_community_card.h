#pragma once
// An invitation to the product's Telegram channel and to invite friends, shown on home at most
// once a week per account while a free tunnel is up, and hidden for 30 days once dismissed.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kFreeCommunityDismissPrefix = "free.community.dismiss.v1.";
inline constexpr const char* kFreeCommunityShownSuffix = ".shown";
inline constexpr int64_t kFreeCommunityGapMs = 604'800'000;        // 7 days
inline constexpr int64_t kFreeCommunityDismissMs = 2'592'000'000;  // 30 days

// https, no user information, one of the site hosts and a path under "/r/".
bool freeCommunityInviteLinkAllowed(const std::string& link);

struct FreeCommunityPanelOptions {
  std::function<void()> onTelegram, onInvite, onDismiss;
};
Widget FreeCommunityPanel(FreeCommunityPanelOptions o);

class FreeCommunityCard : public StatefulWidget {
 public:
  explicit FreeCommunityCard(std::string id) : serviceId(std::move(id)) {}
  std::string serviceId;  // a free service ("free:")
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "FreeCommunityCard"; }
};
Widget MakeFreeCommunityCard(std::string serviceId, Key key = {});

class FreeCommunityCardState : public State<FreeCommunityCard> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;

  // The check, a dismissal or an invite ended (whatever it decided), counted while mounted.
  int _stepsEnded = 0;

 private:
  const AccountRequestScope& accountScope();
  std::string dismissKey();
  std::string shownKey();
  // Mounted, the scope current, a free id, and the engine's active service.
  bool current();
  static std::function<bool()> currentOf(FreeCommunityCardState* self, Alive alive);
  static Task<void> _check(FreeCommunityCardState* self, Alive alive);
  static Task<void> _dismiss(FreeCommunityCardState* self, Alive alive);
  static Task<void> _invite(FreeCommunityCardState* self, Alive alive);
  void _telegram();

  std::optional<AccountRequestScope> scope;  // captured at its first use, never replaced
  bool visible = false;
};

}  // namespace quelvo
