// The command-line client's backend records (services, devices, device links), the files it
// keeps (tokens, settings) and the access token's claims: decoders answer an error or a record,
// and what the client writes it reads back to the same text.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "internal/api/claims.h"
#include "internal/api/devices.h"
#include "internal/api/services.h"
#include "internal/base/base64.h"
#include "internal/base/json.h"
#include "internal/base/times.h"
#include "internal/cliconfig/config.h"
#include "internal/tokens/store.h"

using namespace quelvovpn;

namespace {

void services(const base::Json& j) {
  if (auto list = api::servicesFromJSON(j); list.ok()) {
    for (const api::Service& s : *list) {
      (void)s.DisplayName();
      (void)s.IsShared();
      for (const std::string& name : s.AvailableProtocols()) (void)s.ArtefactFor(name);
      for (const api::ServiceProtocol& p : s.Protocols) (void)p.Identifier();
    }
    if (!list->empty()) (void)api::PickService(*list, list->front().ID.substr(0, 3));
  }
  if (auto one = api::serviceFromJSON(j); one.ok()) (void)one->ArtefactFor("wireguard");
}

void devices(const base::Json& j) {
  if (auto list = api::devicesFromJSON(j); list.ok()) {
    for (const api::Device& d : *list) (void)base::encodeCompact(api::toJSON(d));
  }
  (void)api::deviceLinkInfoFromJSON(j);
}

void files(const base::Json& j) {
  if (auto t = tokens::fromJSON(j); t.ok()) {
    const std::string once = base::encodeCompact(tokens::toJSON(*t));
    auto again = tokens::fromJSON(*base::parseJSON(once));
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(base::encodeCompact(tokens::toJSON(*again)) == once);
  }
  if (auto c = cliconfig::fromJSON(j); c.ok()) {
    const std::string once = base::encodeCompact(cliconfig::toJSON(*c));
    auto again = cliconfig::fromJSON(*base::parseJSON(once));
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(base::encodeCompact(cliconfig::toJSON(*again)) == once);
  }
}

void text(const std::string& s) {
  (void)api::AccessExpiry(s);
  (void)api::AccessClaims(s);
  (void)api::decodeRawUrlBase64(s);
  (void)api::DecodeArtefact(s);
  (void)api::normalizeLinkCode(s);
  for (base::Base64 form :
       {base::Base64::Std, base::Base64::RawStd, base::Base64::URL, base::Base64::RawURL}) {
    if (auto bytes = base::decodeBase64(s, form); bytes.ok()) {
      // Line breaks are skipped on reading, so compare the bytes, not the text.
      auto again = base::decodeBase64(base::encodeBase64(*bytes, form), form);
      FUZZ_CHECK(again.ok() && *again == *bytes);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  text(input);
  if (!fuzz::shallow(input)) return 0;
  auto j = base::parseJSON(input);
  if (!j.ok()) return 0;
  services(*j);
  devices(*j);
  files(*j);
  return 0;
}
