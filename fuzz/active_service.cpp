// ActiveService and its sub-records (protocols and their artefact bundles, provisioning,
// operations, share load, free domestic policy, split exit status): readers answer a record or
// RecordTypeError, and what a record writes reads back to the same text.
#include "models/active_service.h"

#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_input.h"
#include "models/free_domestic_policy.h"
#include "models/protocol_artifact.h"
#include "models/record_json.h"
#include "models/service_operation.h"
#include "models/service_protocol.h"
#include "models/service_provisioning.h"
#include "models/share_load.h"
#include "models/split_exit_status.h"

using namespace quelvo;

namespace {

// For readers that answer "no record" instead of throwing. Nothing here or at the call sites
// catches RecordTypeError, so one thrown by such a reader ends the run as a finding. Comparing the
// written texts means R needs no equality operator.
template <class R>
void optionalRecord(const RecordJson& value) {
  if (const auto record = R::fromJson(value)) {
    const std::string once = record->toJson().dump();
    const auto again = R::fromJson(RecordJson::parse(once));
    FUZZ_CHECK(again && again->toJson().dump() == once);
  }
}

void protocol(const RecordJson& value) {
  try {
    const ServiceProtocol p = ServiceProtocol::fromJson(value);
    (void)p.identifier();
    (void)p.effectiveClientProtocol();
    (void)p.effectiveArtefacts();
    // The bytes are dropped: the call is made only to run the check on whatever the input holds.
    for (const ProtocolArtifact& artifact : p.exportableArtifacts()) (void)artifact.verifiedBytes();
    const std::string once = p.toJson().dump();
    FUZZ_CHECK(ServiceProtocol::fromJson(RecordJson::parse(once)).toJson().dump() == once);
  } catch (const RecordTypeError&) {
  }
  // Outside the try block, so it also runs for input the protocol reader refused, and must not
  // throw itself.
  if (const auto bundle = ProtocolArtifactBundle::fromProtocolJson(value))
    (void)bundle->toJson().dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  // The backend's answer arrives as plain JSON and is converted to the ordered form.
  const nlohmann::json plain = nlohmann::json::parse(input, nullptr, false);
  if (plain.is_discarded()) return 0;
  if (plain.is_object()) {
    try {
      (void)ActiveService::fromJson(plain);
    } catch (const RecordTypeError&) {
    }
  }
  if (!fuzz::shallow(input)) return 0;
  // This form of parse throws on bad JSON, but the plain parse above has already accepted the same
  // text.
  const RecordJson value = RecordJson::parse(input);
  try {
    // The list reader gets any kind of value, so it comes before the return for values that are
    // not objects.
    for (const ActiveServicePtr& service : activeServicesFromJson(value)) {
      const std::string once = service->toJson().dump();
      FUZZ_CHECK(ActiveService::fromJson(RecordJson::parse(once)).toJson().dump() == once);
    }
  } catch (const RecordTypeError&) {
  }
  if (!value.is_object()) return 0;
  // A separate try block, so a type error from one reader does not keep the later ones from seeing
  // the input.
  try {
    const ActiveService service = ActiveService::fromJson(value);
    const std::string once = service.toJson().dump();
    FUZZ_CHECK(ActiveService::fromJson(RecordJson::parse(once)).toJson().dump() == once);
  } catch (const RecordTypeError&) {
  }
  // The same object goes to each sub-record reader in turn, so one input can exercise several of
  // them.
  protocol(value);
  optionalRecord<ServiceProvisioning>(value);
  optionalRecord<ServiceOperation>(value);
  optionalRecord<ShareLoad>(value);
  optionalRecord<FreeDomesticPolicy>(value);
  optionalRecord<SplitExitStatus>(value);
  return 0;
}
