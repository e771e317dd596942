// Seed accounts of a company size: hundreds or thousands of services, each a WireGuard server of
// its own with its configuration, spread over the seeded places.
#include <string>

#include "seed.h"

namespace quelvo::sim {
namespace {

using nlohmann::json;

// The seeded places' flags and locations, in turn.
struct ManyPlace {
  const char* flag;
  const char* location;
};
constexpr ManyPlace kManyPlaces[] = {{"nl", "Amsterdam, Netherlands"},
                                     {"de", "Frankfurt, Germany"},
                                     {"us", "New York, United States"},
                                     {"jp", "Tokyo, Japan"}};

// A documentation address (198.18.0.0/15) of its own for each service.
std::string manyAddress(int i) {
  return "198.18." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

json manyService(int i) {
  const ManyPlace& place = kManyPlaces[i % std::size(kManyPlaces)];
  const std::string id = std::to_string(kManyFirstId + i);
  json s = seedServiceAt(id, place.flag, place.location, manyAddress(i));
  json protocols = json::array();
  for (const auto& p : s["protocols"])
    if (p.value("id", "") == "wireguard") protocols.push_back(p);
  s["protocols"] = protocols;
  s["label"] = "Office " + std::to_string(i + 1);
  return s;
}

}  // namespace

std::string seedManyEmail(int services) {
  return "many" + std::to_string(services) + "@quelvovpn.test";
}

void seedManyAccounts(SimWorld& world) {
  for (const int count : kManySizes) {
    const std::string email = seedManyEmail(count);
    world.addAccountOnDemand(email, [email, count] {
      json services = json::array();
      for (int i = 0; i < count; ++i) services.push_back(manyService(i));
      const std::string client = "client-many-" + std::to_string(count);
      return SimAccount{.email = email,
                        .password = kDemoPassword,
                        .clientId = client,
                        .info = seedAccountInfo(email, client, count),
                        .services = std::move(services)};
    });
  }
}

}  // namespace quelvo::sim
