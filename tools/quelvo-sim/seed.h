// The simulator's seed data: who can sign in and what they get.
#pragma once

#include "fakes/fake_daemon.h"
#include "sim_world.h"

namespace quelvo::sim {

constexpr const char* kDemoEmail = "demo@quelvovpn.test";
constexpr const char* kDemoPassword = "demo1234";
// The day every seeded service of the demo is paid until.
constexpr const char* kSeedPaidUntil = "2027-01-19";
// Signs in with the demo password; holds a service of every kind and state the home list draws.
constexpr const char* kKindsEmail = "kinds@quelvovpn.test";
// Signs in with the demo password; its split exit 1486 is down and a rule names a gone service.
constexpr const char* kSplitEmail = "split@quelvovpn.test";
// Signs in with the demo password; its unpaid shared order of two locations waits for payment.
constexpr const char* kUnpaidEmail = "unpaid@quelvovpn.test";
// Signs in with the demo password; its web subscription's automatic charge failed (past due).
constexpr const char* kPastDueEmail = "pastdue@quelvovpn.test";
// Signs in with the demo password; its first service is restarting and its second is still being
// set up while its sibling region is ready.
constexpr const char* kBusyEmail = "busy@quelvovpn.test";
// Sign in with the demo password and hold no service: home welcomes them with the gateway trial
// (the second from Iran, where only crypto pays: the one-time crypto form).
constexpr const char* kTrialEmail = "trial@quelvovpn.test";
constexpr const char* kTrialIranEmail = "trial-ir@quelvovpn.test";
// Signs in with the demo password; its network is in Russia, so a protocol pick warns first.
constexpr const char* kRussiaEmail = "ru@quelvovpn.test";
constexpr const char* kSecondEmail = "second@quelvovpn.test";
constexpr const char* kSecondPassword = "second1234";
// Registered through Google: changing its address asks for a fresh Google sign-in.
constexpr const char* kGoogleEmail = "google@quelvovpn.test";
constexpr const char* kGooglePassword = "google1234";

// Sign in with the demo password; hold that many services (1, 300 or 3,000), each with one
// WireGuard protocol: "many300@quelvovpn.test".
inline constexpr int kManySizes[] = {1, 300, 3000};
// The first of their service ids (the next ones follow).
inline constexpr int kManyFirstId = 20000;
std::string seedManyEmail(int services);

void seedWorld(SimWorld& world);
void seedKindsAccount(SimWorld& world);
void seedSplitAccount(SimWorld& world);
void seedUnpaidAccount(SimWorld& world);
void seedPastDueAccount(SimWorld& world);
void seedBusyAccount(SimWorld& world);
void seedTrialAccounts(SimWorld& world);
// Whether the account checks out from a country that pays with crypto only (the trial-ir account).
bool cryptoOnlyAccount(const SimAccount& account);
void seedManyAccounts(SimWorld& world);
// The past-due account's subscription (601), before or after its payment was bound again.
// rebound: its payment was bound again; termPaid: its renewal was paid once since the charge
// failed.
nlohmann::json seedPastDueSubscription(bool rebound, bool termPaid = false);
// The premium protocol as a seeded service lists it: its profile carries the enrolment descriptor,
// so the client enrols with the simulator before it connects.
nlohmann::json seedKestrixProtocol();
// The split account's location split configuration.
nlohmann::json seedSplitConfig();
// Gives every seeded package a "probe_url" under the HTTPS origin: "<origin>/probe/<region>".
void addProbeUrls(SimWorld& world, const std::string& origin);

// The demo account's suspended services, unpaid orders, gateway trial offer and login approvals.
nlohmann::json seedSuspendedServices();
nlohmann::json seedPendingOrders();
nlohmann::json seedGatewayTrialOffer(const std::string& clientId);
nlohmann::json seedLoginApprovals();
// The id of the service a paid new order lists, and that service: the seeded place of the
// ordered country (the first place for another one), in the catalogue's city the order names
// (by package id, region slug or name), paid for `months` from now.
constexpr const char* kOrderedServiceId = "1489";
nlohmann::json seedOrderedService(const std::string& id, const std::string& group,
                                  const std::string& city, int months);
// A place's names as the backend sends them: English, Russian and Chinese (English alone for a
// place the simulator has no names for).
nlohmann::json placeNames(const std::string& english);
// A service of the account's own at a place ("pl", "Warsaw, Poland"): the seeded place of that
// country when there is one, billed by hand.
nlohmann::json seedServiceAt(const std::string& id, const std::string& flag,
                             const std::string& location, const std::string& ipv4);
// What a service changes when its server moves to a new IPv4 address: the address, and its
// profiles' endpoints.
nlohmann::json seedMovedTo(const nlohmann::json& service, const std::string& ipv4);
// "/account/info" of a seeded account holding that many services.
nlohmann::json seedAccountInfo(const std::string& email, const std::string& clientId,
                               int services = 4);
// What the daemon knows of the seeded services, and how quickly its tunnels move.
void seedDaemon(fakes::FakeDaemon& daemon, const SimWorld& world);

}  // namespace quelvo::sim
