#pragma once
// The full-screen page at the end of a flow-A test: what the test proved, what keeping the route
// costs, and the ways on (keep, a bonus session after sign-in, a week's trial with a card, later).
// It reads the engine's view when built and only reports the choice; the flow carries it out.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/ui/nopay_ui_events.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/element.h"

namespace quelvo {

class NopayEndedPageState;
class NopayEndedPage : public StatefulOf<NopayEndedPage, NopayEndedPageState> {
 public:
  // The engine lives for the process (the trial's holder keeps every engine it handed out).
  NopayEndedPage(NopayEngine& e, NopayEndInfo info) : engine(&e), end(std::move(info)) {}
  NopayEngine* engine;
  NopayEndInfo end;
  std::string typeName() const override { return "NopayEndedPage"; }
};

class NopayEndedPageState : public State<NopayEndedPage> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;

  // Logs the action and pops with it; only the first choice counts.
  void _choose(NpEndAction action);
  bool _chosen = false;
};

// The summary lines under "end_checked", in their order; empty when there is nothing to say.
std::vector<std::string> nopayEndSummary(const NopayHomeView& view, const NopayEndInfo& end);
// The body text under the title.
std::string nopayEndBody(const NopayEndInfo& end);
// The rows of an end page, scrolled at the full width; flows B and C's end lays out the same.
Widget nopayEndScroll(Widgets rows);

void installNopayEndedPages(PageRegistry& pages);

}  // namespace quelvo
