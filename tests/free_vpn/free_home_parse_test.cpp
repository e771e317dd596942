// A capabilities answer that fails to parse reaches home as no capabilities at all, so home shows
// no free tariff rather than a half-read one.
#include "fakes/free_vpn_routes.h"
#include "home/home_harness.h"
#include "pages/home/home_free_offers.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

class FreeHomeParse : public HomeHarness {
 protected:
  FreeHomeParse() {
    HomeFreeOffersSeams::resetForTest();
    answerServices(json::array({serviceJson("paid-1")}));
  }
  ~FreeHomeParse() override { HomeFreeOffersSeams::resetForTest(); }
};

TEST_F(FreeHomeParse, AFailedParseLeavesHomeWithoutCapabilities) {
  auto data = fakes::freeVpnSampleData();
  fakes::installFreeVpnRoutes(*backend, data);
  auto& home = mount();
  await(home._loadFreeAvailable());
  ASSERT_TRUE(home.model().trial._freeCapabilities);
  EXPECT_TRUE(home.model().trial._freeReady);

  const json broken[] = {{{"domestic_profiles", json::object()}},
                         {{"ui_policy", {{"auto_promo_code", 5}}}}};
  for (const auto& patch : broken) {
    SCOPED_TRACE(patch.dump());
    json caps = fakes::freeVpnSampleCapabilities();
    for (const auto& [k, v] : patch.items()) caps[k] = v;
    data.capabilities = caps;
    fakes::installFreeVpnRoutes(*backend, data);
    await(state()._loadFreeAvailable());
    EXPECT_FALSE(state().model().trial._freeCapabilities);
    EXPECT_FALSE(state().model().trial._freeReady);
  }
}

}  // namespace
}  // namespace quelvo::testing
