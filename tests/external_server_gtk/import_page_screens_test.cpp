// Saves external_server_confirm.png (a pending link's server) and external_server_invalid.png (the
// link entry with a refused link).
#include "pages/external_server_import_page.h"
#include "services/external_server_links.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

// {"version":1,"provider":"justhost","port":9444,"host":"203.0.113.7","token":"T"*43,"sha256":"a"*64}
constexpr const char* kPayload =
    "eyJ2ZXJzaW9uIjoxLCJwcm92aWRlciI6Imp1c3Rob3N0IiwicG9ydCI6OTQ0NCwiaG9zdCI6IjIwMy4wLjExMy43"
    "IiwidG9rZW4iOiJUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUIiwic2hhMjU2Ijoi"
    "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYSJ9";

using ImportPageScreens = ScreenTest;

// Both screens are taken in one test, from the two ways in: a payload handed to the page and a
// link typed into it.
TEST_F(ImportPageScreens, ConfirmationAndRefusedLink) {
  open(kExternalServerImportRoute, MakeExternalServerImportPage(std::string(kPayload)));
  ASSERT_NE(driver->find("external-server-confirm-card"), nullptr);
  // Checks the fixed payload against the link rules as well, so a change to those rules shows up
  // here and not as a puzzling picture.
  ASSERT_TRUE(
      ExternalServerLinks::payloadFromText(std::string("quelvoconnect://connect#") + kPayload));
  EXPECT_GT(shoot("external_server_confirm.png", 0xFFFFFF, 8), 0.003);  // the host in large type
  // Leaves the confirmation page, so the next one opens from the first route again.
  backToFirst();

  open(kExternalServerImportRoute, MakeExternalServerImportPage());
  ASSERT_TRUE(driver->type("external-server-link", "quelvoconnect://connect#nope"));
  // The error appears only after the typed text has been handled, so the shot must wait for it.
  ASSERT_TRUE(settleOn("external-server-error"));
  ASSERT_NE(driver->find("external-server-error"), nullptr);
  EXPECT_GT(shoot("external_server_invalid.png", 0xFF6B6B, 40), 0.0005);  // the red error box
}

}  // namespace
}  // namespace quelvo::testing
