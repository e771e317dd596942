// The sites the trial's checks reach: a site the user typed and the backend's own check address.
// A typed site is an http or https address with a host and no blank, and reads back unchanged;
// the backend's address is taken only as https and never when its host names this machine.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cctype>
#include <string>

#include "features/nopay/checks/nopay_check_run.h"
#include "fuzz_input.h"

using namespace quelvo;

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The host of "https://host[:port][/...]" as the resolver would take it, "" when there is none.
std::string hostOf(const std::string& address) {
  const size_t start = address.find("://");
  if (start == std::string::npos) return "";
  std::string rest = address.substr(start + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
  return rest.substr(0, rest.find(':'));
}

// Loopback, link-local or the unspecified address.
bool localIpv4(uint32_t ip) { return (ip >> 24) == 127 || (ip >> 16) == 0xA9FE || ip == 0; }

// Whether the system's resolver reads the host as an address of this machine or its link.
bool resolvesLocally(std::string host) {
  host = lower(host);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
  bool local = false;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      local |= localIpv4(ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
    } else if (a->ai_family == AF_INET6) {
      const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
      uint32_t mapped = 0;
      for (int i = 12; i < 16; ++i) mapped = (mapped << 8) | ip.s6_addr[i];
      // A mapped address is the IPv4 one it carries: ::ffff:0.0.0.1 is no more local than 0.0.0.1.
      local |= IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_LINKLOCAL(&ip) ||
               IN6_IS_ADDR_UNSPECIFIED(&ip) || (IN6_IS_ADDR_V4MAPPED(&ip) && localIpv4(mapped));
    }
  }
  freeaddrinfo(found);
  return local;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (const auto address = nopayParseCustomAddress(text)) {
    const std::string scheme = lower(address->substr(0, address->find("://")));
    FUZZ_CHECK(scheme == "https" || scheme == "http");
    for (char c : *address) FUZZ_CHECK(!std::isspace(static_cast<unsigned char>(c)));
    // The scheme put in front may take it past the 200 characters a typed site has.
    if (address->size() <= 200) FUZZ_CHECK(nopayParseCustomAddress(*address) == address);
  }

  const auto target = NopayCheckTargets::localDirectFor(std::nullopt, text);
  if (target) {
    FUZZ_CHECK(lower(target->substr(0, 8)) == "https://");
    FUZZ_CHECK(!resolvesLocally(hostOf(*target)));
  }
  return 0;
}
