#pragma once
// Flow C's test drive: the connection and its countdown, the two-stage ladder with its progress,
// the kinds of services that opened through the tunnel, the speed and the exit address. The user
// can keep the route, sign in for stage 2 or check sites of their own. Rebuilds on every engine
// change and reports its screens C3, C4 and C6, the last two once per page.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_flow_context.h"
#include "features/nopay/home/nopay_engine.h"
#include "foundation/notifier.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/custom_paint.h"
#include "widgets/element.h"

namespace quelvo {

struct NopayBcView;

inline constexpr int64_t kNopaySoonSeconds = 60;

class NopayCChecksPageState;
class NopayCChecksPage : public StatefulOf<NopayCChecksPage, NopayCChecksPageState> {
 public:
  // The engine lives for the process; the actions are the flow's.
  NopayCChecksPage(NopayEngine& e, std::function<void()> keep, std::function<void()> signIn)
      : engine(&e), onKeep(std::move(keep)), onSignIn(std::move(signIn)) {}
  NopayEngine* engine;
  std::function<void()> onKeep;
  std::function<void()> onSignIn;
  std::string typeName() const override { return "NopayCChecksPage"; }
};
Widget MakeNopayCChecksPage(NopayEngine& engine, std::function<void()> onKeep,
                            std::function<void()> onSignIn);

// The same page for a flow whose actions run with the page's own context: each action gets a
// handle that answers the context while the page is up, none after.
Widget MakeNopayCChecksPageFor(NopayEngine& engine, std::function<void(NopayFlowContext)> onKeep,
                               std::function<void(NopayFlowContext)> onSignIn);

void installNopayTestDrivePages(PageRegistry& pages);

// The ladder's inputs as the page reads them from the home view (no B/C view: step 1, stage 2
// of 25 minutes, no allowed seconds).
struct NopayCLadderLook {
  int step = 1;
  int64_t minutes1 = 0;
  int64_t minutes2 = 25;
  std::optional<int64_t> allowedSeconds;
  int64_t remaining = 0;

  // (T - L) / T held to 0..1 when T >= 1, else 0.
  double progress() const;
  double fill1() const;
  double fill2() const;
  bool operator==(const NopayCLadderLook&) const = default;
};
NopayCLadderLook nopayCLadderLook(const NopayHomeView& view);

// Segment widths for the bar's width: gaps of 6, the third 0.15 of the rest, the first two by
// their minutes (equal halves when both are 0).
struct NopayCLadderWidths {
  double w1 = 0;
  double w2 = 0;
  double w3 = 0;
};
NopayCLadderWidths nopayCLadderWidths(double width, int64_t minutes1, int64_t minutes2);

// The bar of the ladder, drawn for the width it is given: a dark track per segment, the
// blue-to-green fill of its fraction, an outline only on an outlined segment with no fill.
class NopayCLadderPainter : public CustomPainter {
 public:
  explicit NopayCLadderPainter(NopayCLadderLook look) : look_(look) {}
  void paint(Canvas& canvas, Size size) override;
  bool shouldRepaint(const CustomPainter& old) const override;

 private:
  NopayCLadderLook look_;
};

// The guest's last minute of stage 1 while the trial runs.
bool nopayCSoon(const NopayHomeView& view);

class NopayCChecksPageState : public State<NopayCChecksPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  bool _soonLogged = false;
  std::optional<int> _loggedStep;

 private:
  NopayEngine& engine() const { return *widget().engine; }
  NopayBcEvents& log();
  void screens(const NopayHomeView& view, bool soon);

  std::optional<NopayBcEvents> log_;
  Subscription listening_;
};

}  // namespace quelvo
