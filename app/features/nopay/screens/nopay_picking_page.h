#pragma once
// The picking page: a live view of the trial's search for a route (the scheme, the steps, the
// fastest exits) with a way to minimise it and to stop the search. It rebuilds on every engine
// change and changes nothing itself, except through its stop link.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/home/nopay_engine_widget.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/page_route_args.h"
#include "utils/page_registry.h"
#include "widgets/element.h"

namespace quelvo {

class NopayPickingPageState;
class NopayPickingPage : public NopayEngineWidget<NopayPickingPage, NopayPickingPageState> {
 public:
  using NopayEngineWidget::NopayEngineWidget;
  std::string typeName() const override { return "NopayPickingPage"; }
};
Widget MakeNopayPickingPage(NopayEngine& engine);

class NopayPickingPageState : public State<NopayPickingPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  void _minimise();
  Task<void> _stop();

  bool _pairSent = false;
  bool _stopping = false;

 private:
  NopayEngine& engine() const { return *widget().engine; }
  Subscription sub_;
};

// Missing probe times sort last.
inline constexpr int64_t kNopayMissingMs = int64_t{1} << 30;

// The single probes in list order: answered ok, then not answered yet, then failed, each by time.
std::vector<NopayProbeRow> nopaySortedSingles(const NopayPickView& pick);
// The rows the list shows: the chosen place's probe first, then up to three other ok ones.
std::vector<NopayProbeRow> nopayShownRows(const NopayPickView& pick);
// The slowest time in seconds with one decimal, its point the language's.
std::string nopaySecondsText(int64_t ms);

void installNopayPickingPages(PageRegistry& pages);

}  // namespace quelvo
