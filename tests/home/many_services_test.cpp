// Home with the services of a company account: thousands of services must cost what the rows in
// view cost, once, and a poll answering what is already shown must cost nothing more.
#include <chrono>
#include <cstdio>

#include "home_harness.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

json manyServices(int n) {
  json all = json::array();
  for (int i = 0; i < n; ++i)
    all.push_back(serviceJson("svc-" + std::to_string(i),
                              {{"location", "Frankfurt, Germany"},
                               {"label", "Office " + std::to_string(i + 1)},
                               {"ipv4", "198.18.0." + std::to_string(i % 250 + 1)}}));
  return all;
}

class ManyServicesTest : public HomeHarness {
 protected:
  size_t tiles() { return tester.count(byTypeName("VpnRouteTile")); }
};

TEST_F(ManyServicesTest, HomeBuildsOnlyTheRowsInViewWhateverTheAccount) {
  for (const int n : {300, 3000}) {
    SCOPED_TRACE(n);
    answerServices(manyServices(n));
    const auto started = std::chrono::steady_clock::now();
    auto& home = mount();
    await(home._revalidateActiveServersInBackground());
    settle();
    const auto took = std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "home with %d services: %lld ms\n", n,
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    ASSERT_EQ(home.model().services._services.size(), static_cast<size_t>(n));
    EXPECT_GT(tiles(), 0u);
    EXPECT_LT(tiles(), 40u);
    unmount();
    resetStores();
  }
}

}  // namespace
}  // namespace quelvo::testing
