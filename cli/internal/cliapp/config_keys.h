#pragma once
// The seventeen keys that `config` reads and writes, each with a reader, a validating writer
// and a description.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/errors.h"
#include "internal/base/json.h"
#include "internal/cliconfig/config.h"

namespace quelvovpn::cliapp {

struct configKey {
  // The value: a text, a list, an integer, a boolean, or null for a boolean not given.
  std::function<base::Json(const cliconfig::Config&)> get;
  // values empty: unset. A failure leaves the record as it was.
  std::function<base::Error(cliconfig::Config&, const std::vector<std::string>&)> set;
  std::string description;
};

// By name; iteration gives the names in byte order.
const std::map<std::string, configKey>& configKeys();

// Trimmed, lower case, "-" turned into "_".
std::string normaliseKey(std::string_view key);
// "unknown setting %q; the settings are: ..." with the key as typed.
base::Error unknownKey(std::string_view typed);
// Every text split at commas and blanks, pieces trimmed, empty ones dropped.
std::vector<std::string> list(const std::vector<std::string>& values);
// Blank or none: not given; else a plain boolean, or "expected true or false, not %q".
base::Error setBool(std::optional<bool>& field, const std::vector<std::string>& values);

base::Result<base::Json> configGet(const cliconfig::Config& c, std::string_view key);
base::Error configSet(cliconfig::Config& c, std::string_view key,
                      const std::vector<std::string>& values);
// `config get` in text: "" for a boolean not given, lists joined by "," without blanks.
std::string formatConfigValue(const base::Json& value);

}  // namespace quelvovpn::cliapp
