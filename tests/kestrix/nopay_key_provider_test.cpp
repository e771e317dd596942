/*
 * Checks that the trial's key provider keeps its identity in the Kestrix store as owner "nopay"
 * and returns the same key until it is rotated.
 */
#include <gtest/gtest.h>

#include "features/nopay/native/nopay_keys.h"
#include "kestrix/kestrix_fixture.h"

namespace quelvo::testing {
namespace {

using NopayKestrixKeys = KestrixTest;

TEST_F(NopayKestrixKeys, TheTrialsOwnIdentityIsStableUntilRotated) {
  KestrixNopayKeyProvider keys;
  const NopayTestKey first = result(keys.current());
  EXPECT_EQ(first.keyId.size(), 32u);
  EXPECT_TRUE(first.publicKey.starts_with("ssh-ed25519 "));
  EXPECT_EQ(keyring().count("quelvo.kestrix.device.ed25519.v2.nopay"), 1u);
  EXPECT_EQ(result(keys.current()), first);
  const NopayTestKey rotated = result(keys.rotate());
  EXPECT_NE(rotated.keyId, first.keyId);
  // The rotated key was stored, not just returned once.
  EXPECT_EQ(result(keys.current()), rotated);
}

}  // namespace
}  // namespace quelvo::testing
