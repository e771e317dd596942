#pragma once
// The trial's deployment values in one place: built-in defaults, each replaceable through an
// environment variable (see the README's configuration table).
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvo {

struct NopayConfig {
  // The two registrable domains whose single-label hosts may serve as doors, first tried first.
  std::vector<std::string> doorDomains;
  // The two door host labels (built-in and fallback door hosts are made from them).
  std::vector<std::string> doorLabels;
  // The DNS name of the TXT record that lists door hosts.
  std::string txtRecordName;
  // The DNS-over-HTTPS resolvers asked for that record, in order (JSON form, by name and by IP).
  std::vector<std::string> dohResolvers;
  // The trial API's bases in the main API's positions (primary, fallback, mirror, then the
  // regional ones); empty: the main API's bases.
  std::vector<std::string> bases;
  // Banner probes may reach loopback targets (tests and the simulator only).
  bool allowLocalTargets = false;

  // What the trial's checks reach through its tunnel (all https).
  struct CheckTargets {
    std::vector<std::string> foreign;  // three
    std::string video;
    std::string social;
    std::string messenger;
    std::string speed;  // asks for 3,000,000 bytes
    // Upper-case country code to a national site, in the table's order.
    std::vector<std::pair<std::string, std::string>> localDirect;
  };
  CheckTargets checks;

  static NopayConfig builtIn();
  // QUELVO_NOPAY_DOOR_DOMAINS, QUELVO_NOPAY_DOOR_LABELS (two items each, comma-separated),
  // QUELVO_NOPAY_DOOR_TXT, QUELVO_NOPAY_DOH_RESOLVERS, QUELVO_NOPAY_BASES,
  // QUELVO_NOPAY_ALLOW_LOCAL_TARGETS ("1" or "true"), QUELVO_NOPAY_CHECKS_ORIGIN (an https origin
  // that replaces every check target's own); a malformed value keeps the built-in one.
  static NopayConfig fromEnvironment(
      const std::function<std::optional<std::string>(const char*)>& getenv = {});
  static const NopayConfig& current();
  static void setCurrentForTest(NopayConfig config);
  static void resetForTest();
};

}  // namespace quelvo
