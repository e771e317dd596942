// The corporate policy card with its routes opened, over the fake backend in a real 400 x 720
// window; saves corporate_policy_en.png and corporate_policy_ru.png.
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "features/business/corporate_policy_notice.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"
#include "widgets/scroll.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Photographs the corporate policy card twice, once for each language. The backend serves this one
// policy for service 9001; shootCard builds a service with that id, waits for the card, opens its
// routes and saves the picture. The test calls it in English, switches the locale and calls it
// again, so the second card is built with Russian texts.
const json kPolicy = {
    {"name", "Office routes"},
    {"activity_audit", {{"enabled", true}, {"retention_days", 30}}},
    {"config",
     {{"rules", json::array({{{"preset_id", "custom:corporate_intranet"}, {"destination", 1}},
                             {{"preset_id", "country:DE"}, {"destination", "direct"}}})},
      {"presets", json::array({{{"id", "custom:corporate_intranet"},
                                {"domains", json::array({"intra.northwind.test"})},
                                {"networks", json::array({"10.20.0.0/16"})}}})}}}};

class PolicyNoticeScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    backend = fakes::FakeBackend::started();
    backend->on("GET", "/business/v1/me/services/9001/policy", FakeResponse::json(200, kPolicy));
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken("eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a");
  }
  void TearDown() override {
    ScreenTest::TearDown();
    backend.reset();
    MyAPI::resetForTest();
    // The test ends with the Russian locale set process-wide, which would change the texts of
    // later tests.
    Translations::resetForTest();
  }
  void shootCard(const char* name) {
    // The id has to match the 9001 in the registered route, and the organization id marks the
    // service as a company's.
    const auto service = std::make_shared<const ActiveService>(
        ActiveService::fromJson(json{{"id", "9001"}, {"corporate_organization_id", "501"}}));
    open(name, PrimaryBackground(ScrollView(
                   {.child = Column({SizedBox(0, 48), CorporatePolicyNoticeCard(service)})})));
    // The card appears once the policy has come from the backend.
    ASSERT_TRUE(settleOn(kPolicyNoticeRoutesKey));
    // The routes are closed at first; this tap opens them for the picture.
    ASSERT_TRUE(driver->tap(kPolicyNoticeRoutesKey));
    settle();
    EXPECT_GT(shoot(name, 0x101B30, 3), 0.05) << "the card shows";
    backToFirst();
  }
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(PolicyNoticeScreens, TheCardWithItsRoutesInEnglishAndRussian) {
  shootCard("corporate_policy_en.png");
  Translations::setLocale(LocaleTag::parse("ru_RU"));
  shootCard("corporate_policy_ru.png");
}

}  // namespace
}  // namespace quelvo::testing
