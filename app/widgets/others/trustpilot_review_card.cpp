/*
 * Shows a small card that invites the user to a public review page and opens that page in an
 * external application. The button spawns a task that reads the address from the current endpoint
 * configuration and tries to launch it. When the launch reports failure or throws, a snack bar
 * shows the text supplied in the options, provided the card is still on screen.
 */
#include "widgets/others/trustpilot_review_card.h"

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "services/my_api/endpoint_config.h"
#include "services/quelvo_outbound_links.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

class TrustpilotReviewCardState;

class TrustpilotReviewCardWidget
    : public StatefulOf<TrustpilotReviewCardWidget, TrustpilotReviewCardState> {
 public:
  TrustpilotReviewCardOptions o;
  std::string typeName() const override { return "TrustpilotReviewCard"; }
};

constexpr Logger kTrustpilotReviewCardLog("[URL LAUNCH]");
constexpr Color kReviewGreen = Color::argb(0xFF00B67A);

class TrustpilotReviewCardState : public quelvo::State<TrustpilotReviewCardWidget> {
 public:
  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    return Container(
        {.key = Key("about-trustpilot-card"),
         .width = 320,
         .padding = EdgeInsets::all(14),
         .decoration = BoxDecoration{.color = app_colors::darkCard,
                                     .border = {1, app_colors::darkCardBorder},
                                     .radius = BorderRadius::circular(16)},
         .child = Column(
             {Text(o.title,
                   {.style = {.size = 15.0, .weight = FontWeight::bold, .color = Colors::white}}),
              Text(o.description, {.style = {.size = 12.5, .color = app_colors::muted}}),
              OutlinedButton({.key = Key("about-trustpilot-action"),
                              .label = o.action,
                              .icon = app_icons::openInNew,
                              .onPressed = [this] { spawn(_openPublicProfile(), "review page"); },
                              .foreground = kReviewGreen,
                              .expand = true})},
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 8})});
  }

 private:
  Task<void> _openPublicProfile() {
    // Taken before the first suspension, because the state may be destroyed while the launch is
    // pending and its members could then no longer be read.
    const Alive alive = this->alive();
    const std::string uri = trustpilotProfileUri();
    // Stays false when the launch throws, so an exception and a plain refusal lead to the same
    // message.
    bool opened = false;
    try {
      Task<bool> opening = launchUrl(uri, LaunchMode::externalApplication);
      opened = co_await opening;
    } catch (...) {
      // The catch-all also receives cancellation, which has to travel on instead of being logged
      // as a failed launch.
      rethrowIfCancelled();
      kTrustpilotReviewCardLog.debug("{}: {}", uri, describeCurrentException().logLine());
    }
    // The order matters: alive is a local copy and is tested before mounted(), which reads the
    // state itself.
    if (opened || !alive || !mounted()) co_return;
    // Without a snack bar host above the card the failure stays silent for the user.
    if (auto* bars = snackBarsOf(context())) bars->show({.message = widget().o.unavailable});
  }
};

}  // namespace

// Looked up on each call and returned as a copy, so a changed configuration applies from the next
// tap.
std::string trustpilotProfileUri() { return EndpointConfig::current().contacts.reviewPage; }

Widget TrustpilotReviewCard(TrustpilotReviewCardOptions options) {
  return widgetWithOptions<TrustpilotReviewCardWidget>(std::move(options));
}

}  // namespace quelvo
