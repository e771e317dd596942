// The device solution's refinement: only an unchanged, recent failure of the current protocol that
// says the application must move turns it into the move request.
#include "features/autofix/autofix_device_guidance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Every case shares one stored failure, and each later check changes a single condition, so a
// failing expectation names the rule that broke.
TEST(AutofixDeviceGuidance, AnUnchangedRecentAppLocationFailureAsksToMoveTheApp) {
  const WallTime at = WallTime(std::chrono::seconds(1'800'000'000));
  AutofixSolution extension;
  extension.kind = AutofixKind::device;
  extension.reason = AutofixReason::deviceExtension;
  extension.index = 2;
  const AutofixProtocolOutcome failed{
      "quelvo-kestrix", false, std::nullopt, "unknown", "SYSTEM_EXTENSION_APP_LOCATION", at};
  const std::vector<AutofixProtocolOutcome> outcomes{failed};

  // The age limit is inclusive: at 600 s the failure still counts, at 601 s the solution keeps its
  // extension reason. A rewritten solution also drops its index from 2 to 0.
  const auto guided =
      autofixDeviceGuidance(extension, outcomes, outcomes, "quelvo-kestrix", at + 600s);
  EXPECT_EQ(guided.reason, AutofixReason::deviceAppLocation);
  EXPECT_EQ(guided.index, 0);
  EXPECT_EQ(
      autofixDeviceGuidance(extension, outcomes, outcomes, "quelvo-kestrix", at + 601s).reason,
      AutofixReason::deviceExtension);

  // Only the timestamp differs, by 5 s, and that is enough for the two outcome lists to count as
  // changed.
  auto later = failed;
  later.at = at + 5s;
  EXPECT_EQ(autofixDeviceGuidance(extension, outcomes, {later}, "quelvo-kestrix", at + 10s).reason,
            AutofixReason::deviceExtension)
      << "something happened since the report";
  // The reason is also recognised from a message in the detail, not just from the bare code.
  auto moved = failed;
  moved.detail = "SYSTEM_EXTENSION_ERROR: Move QuelvoVPN to /Applications first";
  EXPECT_EQ(autofixDeviceGuidance(extension, {moved}, {moved}, "quelvo-kestrix", at).reason,
            AutofixReason::deviceAppLocation);
  // Age is zero and the lists match, so the differing protocol alone blocks the rewrite.
  EXPECT_EQ(autofixDeviceGuidance(extension, outcomes, outcomes, "wireguard", at).reason,
            AutofixReason::deviceExtension);
}

}  // namespace
}  // namespace quelvo
