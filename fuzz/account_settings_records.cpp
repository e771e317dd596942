// The account's settings as the backend and the stored files give them: the protocol catalogue,
// a restart's status, the e-mail change state, the IP family preference, the tray settings file
// and the planned best location. Any input reads (the IP family preference may fail with a record
// type error), and what has a written form reads back from it unchanged.
#include <set>
#include <string>

#include "features/best_location/best_location_plan.h"
#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "models/ip_family_preference.h"
#include "models/record_json.h"
#include "models/vpn_protocol_catalog.h"
#include "services/email_change_api/email_change_api.h"
#include "services/tray/desktop_tray_settings.h"
#include "services/vpn_restart/vpn_restart.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const DesktopTraySettings tray = DesktopTraySettings::fromJson(text);
  FUZZ_CHECK(DesktopTraySettings::fromJson(tray.toJson()) == tray);

  const nlohmann::json value = parseJsonBounded(text);
  if (value.is_discarded()) return 0;

  const VpnProtocolCatalog catalog = VpnProtocolCatalog::fromJson(value);
  std::set<std::string> ids;
  for (const auto& protocol : catalog.canonicalProtocols()) {
    FUZZ_CHECK(!protocol.id.empty());
    FUZZ_CHECK(ids.insert(protocol.id).second);
  }
  (void)RestartStatus::fromJson(value);
  // A refused start's wait, from the body or the "retry-after" header (the input as text).
  for (int status : {200, 409, 429, 500}) {
    const RestartStartResult start = parseRestartStartResponse(status, value, text);
    FUZZ_CHECK(!start.retryAfterSeconds || *start.retryAfterSeconds > 0);
  }
  const EmailChangeState state = EmailChangeState::fromJson(value);
  if (state.pending) {
    FUZZ_CHECK(!state.pending->challengeId.empty());
    (void)EmailChangeChallenge::fromPending(*state.pending);
  }
  if (const auto challenge = EmailChangeChallenge::fromJson(value))
    FUZZ_CHECK(!challenge->challengeId.empty());

  try {
    const RecordJson object = fuzz::parseOrdered(text);
    const IpFamilyPreference preference = IpFamilyPreference::fromJson(object);
    FUZZ_CHECK(IpFamilyPreference::fromJson(RecordJson::parse(preference.toJson().dump())) ==
               preference);
  } catch (const RecordTypeError&) {
  }

  if (const auto planned = PlannedLocation::fromJson(value)) {
    FUZZ_CHECK(!planned->country.empty() && !planned->city.empty());
    FUZZ_CHECK(PlannedLocation::fromJson(planned->toJson()) == planned);
  }
  return 0;
}
