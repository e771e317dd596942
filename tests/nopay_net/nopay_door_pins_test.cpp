/*
 * Checks that a pinned door host is accepted by the public key of its certificate: the pin is the
 * base64 SHA-256 of that key, computed from a generated certificate, stored per host and compared
 * with loaded certificates.
 */
#include "features/nopay/doors/nopay_door_pins.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "endpoints/test_pki.h"
#include "services/my_api/nopay_spki.h"

namespace quelvo {
namespace {

using testing::TestPki;

Door pinnedDoor(const std::string& host, const std::string& pin) {
  Door d = Door::forHost(host);
  d.spkiSha256 = pin;
  return d;
}

TEST(NopayDoorPins, AcceptsOnlyTheKeyOfThePin) {
  TestPki pki;
  const auto own = pki.selfSigned(pki.newKey("own"), "door", {"DNS:s1.qvdoor.com"});
  const auto root = pki.root("Public Root");
  // Carries the same DNS name as the first certificate but another key, so its rejection shows
  // that a matching name is not enough.
  const auto other = pki.leaf(root, "door", {"DNS:s1.qvdoor.com"});
  const auto pin = NopaySpki::sha256Base64(TestPki::der(own));
  ASSERT_TRUE(pin);

  NopayDoorPins pins;
  pins.replaceFrom({pinnedDoor("S1.qvdoor.com", *pin), pinnedDoor("s2.qvdoor.com", "short")});
  EXPECT_EQ(pins.length(), 2u);
  GTlsCertificate* ownCert = TestPki::load(own);
  GTlsCertificate* otherCert = TestPki::load(other);
  EXPECT_TRUE(pins.accepts("s1.qvdoor.com", ownCert));
  EXPECT_FALSE(pins.accepts("s2.qvdoor.com", ownCert));  // a pin of no key accepts nothing
  EXPECT_FALSE(pins.accepts("s1.qvdoor.com", otherCert));
  EXPECT_FALSE(pins.accepts("s3.qvdoor.com", ownCert));  // no pin: never by pin
  EXPECT_FALSE(pins.accepts("s1.qvdoor.com", nullptr));
  g_object_unref(ownCert);
  g_object_unref(otherCert);
  // Replaces the whole set, so an empty list removes the earlier pins.
  pins.replaceFrom({});
  EXPECT_FALSE(pins.hasPin("s1.qvdoor.com"));
}

}  // namespace
}  // namespace quelvo
