#pragma once
// The gate of flow C (screen C5): stage 1 has run out for a guest who can still get the bonus.
// It lists what the test proved and offers stage 2 for a sign-in, keeping the route, or later.
// The page only answers the choice; the flow acts on it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/home/nopay_engine.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kNopayGatePageKey = "nopay-c5";

// This desktop offers no Apple sign-in; `apple` stays for the platforms that do.
enum class NopayGateChoice { apple, google, email, keep, later };
// "signin", "keep" or "later".
std::string nopayGateAction(NopayGateChoice choice);
// The auth-attempt method of a sign-in way ("apple", "google", "email_signup"); none otherwise.
std::optional<std::string> nopayGateMethod(NopayGateChoice choice);

// What the gate shows, read from the home view and its B/C part.
struct NopayGateFacts {
  int64_t stage1Minutes = 0;
  int64_t stage2Minutes = 25;
  // Passed checks (ok or applied) by name, then the measured speed.
  std::vector<std::string> proved;
};
NopayGateFacts nopayGateFacts(const NopayHomeView& view);

// A small green pill with one proved item.
Widget NopayDoneChip(std::string text);

Widget MakeNopayCGatePage(NopayEngine& engine);

void installNopayGatePages(PageRegistry& pages);

}  // namespace quelvo
