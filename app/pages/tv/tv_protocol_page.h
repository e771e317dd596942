#pragma once
// The protocol choice of TV mode, for the remote: "automatic" or one protocol of the service. It
// saves nothing; with the tunnel up a change asks first, since it reconnects. The home screen
// pushes it as "TV Protocol Page" and applies the choice.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/task.h"
#include "models/vpn_protocol_type.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

// None: automatic.
struct TvProtocolChoice {
  std::optional<VPNProtocolType> protocol;
  bool operator==(const TvProtocolChoice&) const = default;
};

class TvProtocolPage : public StatefulWidget {
 public:
  explicit TvProtocolPage(TvProtocolPageArgs args) : args(std::move(args)) {}
  TvProtocolPageArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "TvProtocolPage"; }
};

Widget MakeTvProtocolPage(TvProtocolPageArgs args);
// Pushes the page; nothing when it closed without a choice.
Task<std::optional<TvProtocolChoice>> openTvProtocolPage(BuildContext& context,
                                                         TvProtocolPageArgs args);

}  // namespace quelvo
