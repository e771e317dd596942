/*
 * Wraps a child widget and reports once that its notice was seen. Each dependency or widget change
 * schedules a check after the frame; the check repeats on a timer until the notice is visible,
 * then sends one event and stops. A widget update that carries a different notice clears the
 * reported flag, so the new one is reported too.
 */
#include "widgets/notice_impression.h"

#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "services/my_api/client_diagnostics.h"
#include "widgets/ui_events.h"
#include "widgets/visibility.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

std::string screenOf(const Element& e) {
  // Starts at the parent, so the nearest enclosing page or screen gives the name.
  for (const Element* a = e.parent(); a; a = a->parent()) {
    std::string name = a->widget()->typeName();
    if (name.ends_with("Page") || name.ends_with("Screen")) return name;
  }
  return "unknown";
}

class NoticeImpressionState : public quelvo::State<NoticeImpressionWidget> {
 public:
  void didChangeDependencies() override { schedule(); }
  void didUpdateWidget(const NoticeImpressionWidget& old) override {
    if (!widget().sameNotice(old)) reported_ = false;
    schedule();
  }
  void dispose() override { recheck_ = {}; }
  Widget build(BuildContext&) override { return widget().o.child; }

 private:
  void schedule() {
    if (reported_ || scheduled_) return;
    scheduled_ = true;
    addPostFrameCallback([this] {
      scheduled_ = false;
      report();
    });
  }

  bool refused() const {
    const auto& test = widget().o.stillCurrent;
    if (!test) return false;
    auto answer = test();
    // Only a definite false refuses: a missing test or an empty answer lets the report go on.
    return answer.has_value() && !*answer;
  }

  void report() {
    if (!mounted() || reported_) return;
    // A refusal returns before the timer is armed, so the checks stop until a dependency or widget
    // change schedules another.
    if (refused()) return;
    recheck_ = scheduler().after(Duration(kNoticeRecheckMs), [this] { report(); });
    if (!visibilityFacts(&context()).visible()) return;
    const auto& o = widget().o;
    std::string screen = o.screen.value_or(screenOf(context()));
    if (refused()) return;
    // Set before the event and onShown run, so that a rebuild they cause cannot report the same
    // notice again.
    reported_ = true;
    recheck_ = {};
    auto props = ClientDiagnostics::context();
    props["screen"] = screen;
    props["reason"] = o.reason;
    props["severity"] = o.severity;
    props["presentation"] = o.presentation;
    props["ok"] = o.severity == "info";
    // A missing id is sent as null here, while attempt_id is left out altogether.
    props["service_id"] =
        o.serviceId ? nlohmann::ordered_json(*o.serviceId) : nlohmann::ordered_json();
    if (o.attemptId) props["attempt_id"] = *o.attemptId;
    props["fix_id"] = o.fixId ? nlohmann::ordered_json(*o.fixId) : nlohmann::ordered_json();
    ui_events::sendNoticeShown(props);
    if (o.onShown) o.onShown();
  }

  bool reported_ = false;
  bool scheduled_ = false;
  ScopedTimer recheck_;
};

}  // namespace

bool NoticeImpressionWidget::sameNotice(const NoticeImpressionWidget& other) const {
  return o.reason == other.o.reason && o.identity == other.o.identity &&
         o.severity == other.o.severity && o.serviceId == other.o.serviceId &&
         o.attemptId == other.o.attemptId && o.fixId == other.o.fixId;
}

std::unique_ptr<StateBase> NoticeImpressionWidget::createState() const {
  return std::make_unique<NoticeImpressionState>();
}

Widget NoticeImpression(NoticeImpressionOptions options) {
  return widgetWithOptions<NoticeImpressionWidget>(std::move(options));
}

}  // namespace quelvo
