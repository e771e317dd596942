#include "widgets/notice_impression.h"

#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "services/my_api/client_diagnostics.h"
#include "widgets/basic.h"
#include "widgets/render.h"
#include "widgets/root_view.h"
#include "widgets/route.h"
#include "widgets/ui_events.h"

namespace quelvo {
namespace {

bool clipsChildren(const Element* e) {
  if (!e) return false;
  const Widget& w = e->widget();
  if (auto* s = w.as<StackWidget>()) return s->o.clip;
  if (auto* d = w.as<DecoratedBoxWidget>()) return d->clip;
  std::string name = w->typeName();
  return name == "ScrollRender" || name == "LazyViewport";
}

// The notice's visible rectangle in window coordinates, or nothing when it is hidden or clipped away.
std::optional<Rect> visibleRect(const Element& e) {
  RenderBox* box = e.renderObject();
  if (!box || !box->element || !box->element->mounted()) return std::nullopt;
  if (!(box->size.width > 0) || !(box->size.height > 0)) return std::nullopt;
  Rect r = box->globalRect();
  double l = r.x, t = r.y, rt = r.x + r.width, b = r.y + r.height;
  for (RenderBox* a = box; a; a = a->parent) {
    if (a->debugOpacity() == 0) return std::nullopt;  // off-stage, or an opacity of exactly 0
    if (a != box && clipsChildren(a->element)) {
      Rect c = a->globalRect();
      l = std::max(l, c.x), t = std::max(t, c.y);
      rt = std::min(rt, c.x + c.width), b = std::min(b, c.y + c.height);
      if (l >= rt || t >= b) return std::nullopt;
    }
  }
  Size win = e.root().media().size;
  l = std::max(l, 0.0), t = std::max(t, 0.0), rt = std::min(rt, win.width), b = std::min(b, win.height);
  if (l >= rt || t >= b) return std::nullopt;
  return Rect{l, t, rt - l, b - t};
}

std::string screenOf(const Element& e) {
  for (const Element* a = e.parent(); a; a = a->parent()) {
    std::string name = a->widget()->typeName();
    if (name.ends_with("Page") || name.ends_with("Screen")) return name;
  }
  return "unknown";
}

class NoticeImpressionState : public State<NoticeImpressionWidget> {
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
    return answer.has_value() && !*answer;
  }

  void report() {
    if (!mounted() || reported_) return;
    if (refused()) return;
    recheck_ = scheduler().after(Duration(kNoticeRecheckMs), [this] { report(); });
    if (Route* route = routeOf(context()); route && !route->isCurrent()) return;
    if (!visibleRect(context())) return;
    const auto& o = widget().o;
    std::string screen = o.screen.value_or(screenOf(context()));
    if (refused()) return;
    reported_ = true;
    recheck_ = {};
    auto props = ClientDiagnostics::context();
    props["screen"] = screen;
    props["reason"] = o.reason;
    props["severity"] = o.severity;
    props["presentation"] = o.presentation;
    props["ok"] = o.severity == "info";
    props["service_id"] = o.serviceId ? nlohmann::ordered_json(*o.serviceId) : nlohmann::ordered_json();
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
  return o.reason == other.o.reason && o.identity == other.o.identity && o.severity == other.o.severity &&
         o.serviceId == other.o.serviceId && o.attemptId == other.o.attemptId && o.fixId == other.o.fixId;
}

std::unique_ptr<StateBase> NoticeImpressionWidget::createState() const {
  return std::make_unique<NoticeImpressionState>();
}

Widget NoticeImpression(NoticeImpressionOptions options) {
  auto w = std::make_shared<NoticeImpressionWidget>();
  w->key = options.key;
  w->o = std::move(options);
  return w;
}

}  // namespace quelvo
