/*
 * Checks that a Door reads the same from JSON, from a bare host and from its own written JSON, and
 * that any scope word but the exact "all" tried here gives nopay.
 */
#include "features/nopay/models/door.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quelvo {
namespace {

using nlohmann::json;

TEST(Door, ReadWriteAndClientDoors) {
  // The pin is three spaces and reads as no pin; id and port are absent and become 0 and 443.
  const Door d = Door::fromJson(json::parse(R"({"host": "h1.example.org",
    "base": "https://h1.example.org/__api/api", "spki_sha256": "   "})"));
  EXPECT_EQ(d.id, 0);
  EXPECT_EQ(d.port, 443);
  EXPECT_FALSE(d.spkiSha256);
  EXPECT_EQ(d.toString(), "Door(0 h1.example.org)");
  EXPECT_EQ(d.toJson().dump(), R"({"id":0,"host":"h1.example.org","ip":"","port":443,)"
                               R"("base":"https://h1.example.org/__api/api","spki_sha256":null})");
  EXPECT_EQ(Door::forHost("H1.Example.ORG"), d);
  EXPECT_EQ(Door::fromJson(json::parse(d.toJson().dump())), d);

  Door pinned = d;
  pinned.spkiSha256 = "pin";
  const std::unordered_set<Door, DoorHash> set = {d, pinned, Door::forHost("h1.example.org")};
  // Door::forHost equals d, so three inserts leave two doors; the pin alone keeps pinned apart.
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(Door::fromJson(json::parse(pinned.toJson().dump())), pinned);
}

TEST(Door, Scope) {
  EXPECT_EQ(nopayDoorsScopeFromWire("all"), NopayDoorsScope::all);
  for (std::optional<std::string> other :
       {std::optional<std::string>("ALL"), std::optional<std::string>("nopay"),
        std::optional<std::string>()}) {
    EXPECT_EQ(nopayDoorsScopeFromWire(other), NopayDoorsScope::nopay);
  }
}

}  // namespace
}  // namespace quelvo
