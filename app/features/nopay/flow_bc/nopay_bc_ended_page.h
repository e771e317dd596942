#pragma once
// The page that ends a trial of flow B or C: what the test proved, the keep button with its
// price, the week's trial, the second stage (flow C) and "later". The page answers the flow with
// the chosen action; every way out logs it once.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/home/nopay_engine.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/element.h"

namespace quelvo {

class NavigatorState;

// The page's answers.
inline constexpr const char* kNopayEndKeep = "keep";
inline constexpr const char* kNopayEndCardTrial = "card_trial";
inline constexpr const char* kNopayEndBonus = "bonus";
inline constexpr const char* kNopayEndLater = "later";

class NopayBcEndedPageState;
class NopayBcEndedPage : public StatefulOf<NopayBcEndedPage, NopayBcEndedPageState> {
 public:
  // The engine lives for the process.
  NopayBcEndedPage(NopayEngine& e, NopayEndInfo endInfo, bool c)
      : engine(&e), end(std::move(endInfo)), flowC(c) {}
  NopayEngine* engine;
  NopayEndInfo end;
  bool flowC;
  std::string typeName() const override { return "NopayBcEndedPage"; }
};
Widget MakeNopayBcEndedPage(NopayEngine& engine, NopayEndInfo end, bool flowC);

// Opens the page at once on the navigator under `kNopayEndedRoute` and answers its
// action ("keep", "card_trial", "bonus", "later"), or "" when the route went without one.
Task<std::string> pushNopayBcEnded(NavigatorState& navigator, NopayEngine& engine, NopayEndInfo end,
                                   bool flowC);

// Continue with the second stage: flow C, signed in, "expired" and the second stage open.
bool nopayBcEndedContinue(const NopayHomeView& view, const NopayEndInfo& end, bool flowC);

struct NopayBcEndedPrices {
  std::optional<std::string> keep;   // under the keep button
  std::optional<std::string> trial;  // under the week button; none hides the button
};
NopayBcEndedPrices nopayBcEndedPrices(const NopayHomeView& view, bool flowC);

// What the test proved, one text per line, in the page's order.
std::vector<std::string> nopayBcProvedLines(const NopayHomeView& view, const NopayEndInfo& end,
                                            bool flowC);

class NopayBcEndedPageState : public State<NopayBcEndedPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  bool _continue();
  void _shown();
  void _close(const std::string& action);

 private:
  NopayEngine& engine() const { return *widget().engine; }
  const NopayHomeView& view() const;
  NopayBcEvents& log();

  std::optional<NopayBcEvents> log_;
  Subscription sub_;
  std::optional<bool> continue_;
  bool closed_ = false;
};

}  // namespace quelvo
