// The LAN proxy's request readers: whatever the bytes, the head search agrees with a plain search
// wherever it resumes, a parsed target has a host and a port in range, and the SOCKS5 readers never
// claim more bytes than they were given.
#include "services/lan_proxy_hotspot_service/lan_proxy_head.h"

#include <string>
#include <string_view>

#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fuzz::text(data, size);
  const std::string_view view = bytes;
  const auto whole = findHeadEnd(view, 0);
  const std::size_t plain = view.find("\r\n\r\n");
  FUZZ_CHECK(whole.has_value() == (plain != std::string_view::npos));
  if (whole) FUZZ_CHECK(*whole == plain + 4);
  // Resuming after any earlier prefix that held no head finds the same end.
  const std::size_t split = size / 2;
  if (!findHeadEnd(view.substr(0, split), 0)) FUZZ_CHECK(findHeadEnd(view, split) == whole);

  const std::string_view head = whole ? view.substr(0, *whole) : view;
  if (const auto request = parseProxyHead(head)) {
    FUZZ_CHECK(!request->target.host.empty());
    FUZZ_CHECK(request->target.port >= 1);
  }
  if (const auto target = parseConnectTarget(view)) FUZZ_CHECK(target->port >= 1);

  const SocksGreeting greeting = parseSocksGreeting(view);
  FUZZ_CHECK(greeting.length <= size);
  const SocksRequest request = parseSocksRequest(view);
  FUZZ_CHECK(request.length <= size);
  if (request.step == SocksStep::accepted) FUZZ_CHECK(request.target.port >= 1);
  return 0;
}
