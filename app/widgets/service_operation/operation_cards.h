#pragma once
// The views of a busy service on home: the card under the ring and the one-line notice under its
// row in the location sheet. Both redraw every 15 s so their times move on without new data, and
// report lateness once per episode of the operation under the snapshot it was loaded with.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "foundation/scheduler.h"
#include "models/active_service.h"
#include "widgets/element.h"
#include "widgets/geometry.h"
#include "widgets/service_operation/operation_widgets.h"

namespace quelvo {

inline constexpr auto kOperationTick = std::chrono::seconds(15);
inline constexpr double kOperationCardMaxWidth = 420;

// Redraws its owner every kOperationTick while it lives.
class OperationTicker {
 public:
  explicit OperationTicker(std::function<void()> rebuild);
  ~OperationTicker();
  OperationTicker(const OperationTicker&) = delete;
  OperationTicker& operator=(const OperationTicker&) = delete;

 private:
  ScopedTimer timer_;
};

// The episode counter of a view: unchanged while the revision, the owner and the operation's
// episode stay, else one more (which makes its late notice a new one).
int nextOperationEpisode(int episode, const ActiveService& earlier, const ActiveService& later,
                         bool sameSnapshot);

// A view's state that an OperationTicker redraws while it is mounted.
template <class W>
class OperationTickedState : public State<W> {
 public:
  void initState() override {
    ticker_ = std::make_unique<OperationTicker>([this] { this->setState(); });
  }
  void dispose() override { ticker_.reset(); }

 private:
  std::unique_ptr<OperationTicker> ticker_;
};

// A ticked view that counts its operation's episodes (nextOperationEpisode) over the `service`,
// `revision` and `owner` of its options.
template <class W>
class OperationEpisodeState : public OperationTickedState<W> {
 public:
  void didUpdateWidget(const W& old) override {
    const auto& o = this->widget().o;
    if (!old.o.service || !o.service) return;
    episode_ = nextOperationEpisode(episode_, *old.o.service, *o.service,
                                    old.o.revision == o.revision && old.o.owner == o.owner);
  }

 protected:
  // The view's late notice on the home page, under the owner and revision of its options.
  Widget lateHomeNotice(const VpnActivity& activity, Widget child, std::string presentation) {
    const auto& o = this->widget().o;
    return lateOperationNotice(
        activity, std::move(child),
        {.episode = episode_,
         .mounted = [this, alive = this->alive()] { return alive && this->mounted(); },
         .owner = o.owner,
         .presentation = std::move(presentation),
         .revision = o.revision,
         .screen = "HomePage"});
  }

  int episode_ = 0;
};

struct OperationCardOptions {
  Key key;
  ActiveServicePtr service;
  std::optional<int64_t> revision;
  std::optional<std::string> owner;
  std::function<void()> onDismiss;
  bool compact = false;
};

class OperationCardWidget : public StatefulWidget {
 public:
  OperationCardOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "OperationCard"; }
};
Widget OperationCard(OperationCardOptions options);

struct OperationRowNoticeOptions {
  Key key;
  ActiveServicePtr service;
  std::optional<int64_t> revision;
  std::optional<std::string> owner;
};

Widget OperationRowNotice(OperationRowNoticeOptions options);

// A spinner of the accent colour on a track of it at 18 %.
Widget OperationSpinner(double size, double stroke, Color color);
// OperationSpinner (20 wide) centred in a circle of the accent at 20 %, diameter across.
Widget operationSpinnerBadge(double diameter, Color accent);

// The "contact support" button of a provisioning that runs late, in the accent of the activity.
Widget operationSupportButton(Key key, ActiveServicePtr service, const VpnActivity& activity);

// How one view frames a busy service: the home card and the server settings panel differ only
// in their key and spacing.
struct OperationFrameLook {
  Key key;
  EdgeInsets padding;
  EdgeInsets margin;
  double radius = 16;
};
// The column on a tint of the activity's accent with a border of it, at most
// kOperationCardMaxWidth wide and centred.
Widget operationCardFrame(Widgets column, const VpnActivity& activity, OperationFrameLook look);

}  // namespace quelvo
