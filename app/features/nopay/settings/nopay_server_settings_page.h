#pragma once
// The running trial's server settings: where it connects and until when, the local-direct,
// pair-entry and IPv6 switches, and the way to the trial's location list. Every change is the
// engine's; the page keeps only the marks of a change under way and closes itself once the trial
// leaves picking, running and vpnOff.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/home/nopay_engine_widget.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/element.h"

namespace quelvo {

class NopayServerSettingsPageState;
class NopayServerSettingsPage
    : public NopayEngineWidget<NopayServerSettingsPage, NopayServerSettingsPageState> {
 public:
  using NopayEngineWidget::NopayEngineWidget;
  std::string typeName() const override { return "NopayServerSettingsPage"; }
};
Widget MakeNopayServerSettingsPage(NopayEngine& engine);

class NopayServerSettingsPageState : public State<NopayServerSettingsPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  void _toggle(bool on);
  void _togglePair(bool on);
  void _toggleIpv6(bool on);
  Task<void> _changeLocation();
  std::string _failedText() const;

  bool _localBusy = false;
  bool _ipv6Busy = false;
  std::optional<bool> _localPending;
  std::optional<bool> _ipv6Applied;
  std::optional<bool> _pairPending;

 private:
  NopayEngine& engine() const { return *widget().engine; }
  // Waits for a change of the route; a page still shown settles with the answer and shows a
  // failure.
  Task<void> _runChange(Task<bool> changing, std::function<void(bool ok)> settle);
  void _showFailure();
  void _closeSoon();

  Subscription sub_;
  bool closing_ = false;
  bool opening_ = false;
};

// Pushes the change-location page over the trial's exits; completes when it is closed.
Task<void> openNopayChangeLocation(BuildContext& context, NopayEngine& engine);
// Pushes the trial's server settings; completes when they are closed.
Task<void> openNopayServerSettings(BuildContext& context, NopayEngine& engine);

void installNopaySettingsPages(PageRegistry& pages);
// Puts the trial's best-location page behind the change-location page's seam.
void installNopayLocationPages();

}  // namespace quelvo
