// The command-line client's flag parser: any argument list (NUL-separated in the input) parses to
// values or a clear error, and every integer text either reads or is refused.
#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "internal/cliapp/flags.h"

using namespace quelvovpn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && args.size() < 64) {
    const size_t at = rest.find('\0');
    args.emplace_back(rest.substr(0, at));
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  }
  for (const std::string& arg : args) (void)cliapp::parseFlagInt(arg);

  std::ostringstream out;
  cliapp::FlagSet fs("connect", out);
  std::string service, protocol;
  std::int64_t mtu = 0;
  bool wait = false;
  std::chrono::nanoseconds timeout{};
  cliapp::stringList dns;
  cliapp::optionalBool killSwitch;
  fs.String(service, "service", "service id");
  fs.String(protocol, "protocol", "protocol name");
  fs.Int(mtu, "mtu", "MTU");
  fs.Bool(wait, "wait", "wait");
  fs.Duration(timeout, "timeout", "timeout");
  fs.Var(dns, "dns", "DNS servers");
  fs.Var(killSwitch, "kill-switch", "kill switch");
  if (!cliapp::parseFlags(fs, args)) {
    (void)cliapp::maxArgs(fs, 1);
    (void)dns.String();
    (void)killSwitch.String();
    (void)fs.isSet("mtu");
  }
  return 0;
}
