#pragma once
// Where releases come from: the release distribution base (object storage over HTTPS), the
// product's mirror web site that serves the same files below "/__builds", and the name by which a
// site base is known to lie on the mirror domain. Built-in defaults, replaced by the environment
// variable QUELVO_UPDATE_BASES ("<release base>,<mirror base>") for development and tests.
#include <optional>
#include <string>

namespace quelvo {

struct UpdateDistribution {
  std::string releaseBase;   // "https://host[:port][/prefix]", no trailing "/"
  std::string mirrorBase;    // "https://host[:port]"
  std::string mirrorDomain;  // a site base whose text contains this lies on the mirror domain

  static const UpdateDistribution& current();
  // Tests: replaces the current values (nothing: back to the built-in/environment ones).
  static void overrideForTest(std::optional<UpdateDistribution> values);
};

// The parts of an address that the updater compares. Nothing when it does not parse.
struct AddressParts {
  std::string scheme;     // lower case
  std::string authority;  // host, with ":port" when one is given
  std::string path;
};
std::optional<AddressParts> parseAddress(const std::string& address);

}  // namespace quelvo
