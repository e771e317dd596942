// The protocol picker's pieces: reinstall entries, the closed-state items and the pick.
#include "widgets/home/ring/ring_protocol_picker.h"

#include <gtest/gtest.h>

#include "status_fixture.h"

namespace quelvo::testing {
namespace {

using T = VPNProtocolType;

// Only the id is filled in; the other fields keep their defaults.
ActiveService personal() {
  ActiveServiceFields f;
  f.id = "42";
  return ActiveService(f);
}

TEST(ProtocolPicker, ReinstallEntriesSkipKestrixOnlyServicesAndMissingServices) {
  // These are wire names. The set includes pptp on purpose: being offered is necessary but not
  // sufficient, and the menu must still leave it out.
  const std::set<std::string> offered = {"wireguard", "vless", "pptp"};
  const ActiveService service = personal();
  const auto entries = reinstallMenuProtocols(&service, offered, false);
  // An empty result would make the loop below pass without checking anything.
  EXPECT_FALSE(entries.empty());
  for (T p : entries) {
    EXPECT_TRUE(offered.count(std::string(wireName(p)))) << toString(p);
    EXPECT_NE(p, T::pptp);
  }
  // The last argument marks a service limited to Kestrix, which has nothing to reinstall. A null
  // service is accepted and also gives an empty list.
  EXPECT_TRUE(reinstallMenuProtocols(&service, offered, true).empty());
  EXPECT_TRUE(reinstallMenuProtocols(nullptr, offered, false).empty());
}

TEST(ProtocolPicker, ClosedItemsLineUpWithTheMenuEntries) {
  const std::vector<T> available = {T::quelvoKestrix, T::wireguard, T::vless};
  const std::vector<T> reinstall = {T::shadowsocks};
  const Widgets items = protocolPickerClosedItems(available, 2, reinstall);
  // Three protocols, the divider's empty item, one reinstall entry.
  EXPECT_EQ(items.size(), available.size() + 1 + reinstall.size());
  // With no reinstall entries the divider's item goes as well, leaving 3 items and not 4. A stray
  // item would shift the closed items against the menu.
  EXPECT_EQ(protocolPickerClosedItems(available, 0, {}).size(), available.size());
}

TEST(ProtocolPicker, OnlyAnotherProtocolIsReportedButEveryPickIsApplied) {
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<T> picks;
  // The fake scheduler is in place before the first pick, and runUntilIdle then drives each task
  // to its end.
  ScopedFakeScheduler clock;
  ProtocolPickHooks hooks{
      .settingChanged = [&](const std::string& s,
                            const std::string& v) { settings.emplace_back(s, v); },
      .customerPicksProtocol = [&](T p) -> Task<void> {
        picks.push_back(p);
        return readyTask();
      }};
  // Picking the current protocol again reports no setting but still reaches the customer hook. The
  // task is kept in a local so that done() can be asked at the end.
  auto same = pickProtocol(T::wireguard, T::wireguard, hooks);
  clock.runUntilIdle();
  EXPECT_TRUE(settings.empty());
  EXPECT_EQ(picks, std::vector<T>{T::wireguard});

  auto other = pickProtocol(T::vless, T::wireguard, hooks);
  clock.runUntilIdle();
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0], std::make_pair(std::string("protocol"), std::string(wireName(T::vless))));
  EXPECT_EQ(picks.size(), 2u);

  // No choice, as when the menu is dismissed, applies nothing, yet the task still has to finish.
  auto none = pickProtocol(std::nullopt, T::wireguard, hooks);
  clock.runUntilIdle();
  EXPECT_EQ(picks.size(), 2u);
  EXPECT_TRUE(same.done() && other.done() && none.done());
}

}  // namespace
}  // namespace quelvo::testing
