#pragma once
// The drivers of the status art: repeating loops that freeze under reduced motion, a once-a-second
// rebuild while the tunnel is up, and the ring's turning border image.
#include <functional>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "widgets/element.h"
#include "widgets/home/status/connected_clock.h"
#include "widgets/home/status/vpn_status_design.h"

namespace quelvo {

// What frozen loops hand their builders.
inline constexpr double kFrozenArtValue = 0.25;
inline constexpr Duration kRotatingImageTurn{5000};
inline constexpr double kRotatingImageInset = 32;

// Repeats 0 -> 1 over duration while running and motion is allowed; otherwise stops where it is.
class ArtLoop : public StatefulWidget {
 public:
  ArtLoop(Duration duration, bool running, std::function<Widget(double)> builder)
      : duration(duration), running(running), builder(std::move(builder)) {}
  Duration duration;
  bool running;
  std::function<Widget(double)> builder;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "ArtLoop"; }
};
Widget MakeArtLoop(Duration duration, bool running, std::function<Widget(double)> builder);

// The same, with the build context passed on.
class Loop : public StatefulWidget {
 public:
  Loop(Duration duration, bool running, std::function<Widget(BuildContext&, double)> builder)
      : duration(duration), running(running), builder(std::move(builder)) {}
  Duration duration;
  bool running;
  std::function<Widget(BuildContext&, double)> builder;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "Loop"; }
};
Widget MakeLoop(Duration duration, bool running,
                std::function<Widget(BuildContext&, double)> builder);

// Rebuilds once a second while the phase is on, never otherwise. Its state keeps the clock of the
// time shown on, which starts again whenever the phase leaves on.
class EverySecond : public StatefulWidget {
 public:
  using Builder = std::function<Widget(BuildContext&, const VpnConnectedClock&)>;
  EverySecond(ConnectLabelPhase phase, Builder builder)
      : phase(phase), builder(std::move(builder)) {}
  ConnectLabelPhase phase;
  Builder builder;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "EverySecond"; }
};
Widget MakeEverySecond(ConnectLabelPhase phase, EverySecond::Builder builder);

// The ring's border image, inset 32 px, turning once every 5 s while rotating (whatever reduced
// motion says) and upright when stopped.
struct RotatingImageOptions {
  Key key;
  std::string asset;
  bool rotating = false;
  std::optional<Color> tint;
};
class RotatingImage : public StatefulWidget {
 public:
  explicit RotatingImage(RotatingImageOptions o) : o(std::move(o)) {}
  RotatingImageOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "RotatingImage"; }
};
Widget MakeRotatingImage(RotatingImageOptions options);

}  // namespace quelvo
