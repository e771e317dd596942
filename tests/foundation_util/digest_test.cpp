/*
 * Checks SHA-256 against known digests, whole and fed in pieces, and checks that UUIDs have the
 * version 4 shape and differ between calls.
 */
#include <gtest/gtest.h>

#include "foundation/regex.h"
#include "foundation/sha256.h"
#include "foundation/uuid.h"

namespace quelvo {
namespace {

TEST(Sha256, KnownDigestsWholeAndInPieces) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 sum;
  sum.update("a");
  // Length 2 stops before the NUL, so the pieces add up to exactly abc.
  sum.update(std::string_view("bc\0", 2));
  EXPECT_EQ(sum.hexDigest(), sha256Hex("abc"));
}

TEST(Uuid, RandomVersionFour) {
  const auto shape =
      Regex::compile("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
          .value();
  const std::string a = uuidV4();
  EXPECT_TRUE(shape.matches(a)) << a;
  EXPECT_NE(a, uuidV4());
}

}  // namespace
}  // namespace quelvo
