#pragma once
// The referral page's state, shared by its actions (referral_page.cpp) and its view
// (referral_page_view.cpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/referral.h"
#include "pages/settings/referral_page.h"
#include "services/my_api/data_or_failure.h"
#include "widgets/basic.h"
#include "widgets/referral/invite_tariff_picker.h"
#include "widgets/tabs.h"

namespace quelvo::referral_page {

inline constexpr const char* kReferralTabNames[] = {"people", "rewards", "payouts"};

class ReferralPageState : public State<ReferralPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // ---- actions (referral_page.cpp) ----
  Task<void> _load();
  Task<void> _loadPrices();
  Task<void> _loadFreeInvite();
  int64_t _promoPercentShown() const;
  std::vector<InviteTariffOption> _tariffOptions(const ReferralSummary& summary) const;
  Task<void> _selectInvitePlan(InviteTariff tariff);
  Task<void> _toggleInviteePromo(bool value);
  // The end of a save: an answer with a code replaces the summary, one without is reloaded; then
  // `clearPending` runs in the same state change, and a failure shows its snack.
  Task<void> _settleSave(DataOrFailure<ReferralSummary> answer, std::function<void()> clearPending);
  Task<void> _copy(std::string text, std::string notice, std::string target = "link");
  Task<void> _share();
  Task<void> _shareOnce();
  Task<void> _showQr();
  Task<void> _openPayout();
  Task<void> _cancelPayout(ReferralPayout payout);
  Task<void> _spendOnServices();
  double _tabHeight() const;
  void _snack(const std::string& message);
  std::string _planShown() const;
  bool _promoOn() const;

  // ---- view (referral_page_view.cpp) ----
  Widget _body();
  Widget _tierCard(const ReferralSummary& s);
  Widget _inviteCard(const ReferralSummary& s);
  Widget _promoRow(const ReferralInviteePromo& promo);
  Widget _moneyCard(const ReferralSummary& s);
  Widget _tabsCard();
  Widget _peopleTab();
  Widget _rewardsTab();
  Widget _payoutsTab();
  std::string _rewardSubtitle(const ReferralReward& reward) const;

  std::optional<ReferralSummary> _summary;
  std::vector<ReferralPerson> _people;
  std::vector<ReferralReward> _rewards;
  std::vector<ReferralPayout> _payouts;
  bool _loading = true;
  bool _gatewayAllowed = false;
  std::optional<std::string> _error;
  std::optional<std::string> _notice;
  std::optional<bool> _promoOverride;
  bool _promoSaving = false;
  std::optional<std::string> _planPending;
  bool _planSaving = false;
  std::optional<InviteTariffPrices> _prices;
  std::unique_ptr<TabController> _tabs;
  Subscription _tabsSettled;
  bool _freeInvite = false;
  bool _sharing = false;
  // Only the newest load applies: an older one finishing last would bring back older data.
  int64_t _loadGeneration = 0;
};

}  // namespace quelvo::referral_page
