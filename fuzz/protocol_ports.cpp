// The port plan and masking parameters as the backend sends them: reading never throws (the
// masking flags throw only std::invalid_argument), every check answers, a free port applies to
// the slot, a plan has no differences from itself, and parameters write back to the same numbers.
#include "models/protocol_ports.h"

#include <nlohmann/json.hpp>

#include "features/protocol_ports/port_plan.h"
#include "fuzz_input.h"
#include "models/quelvo_awg_params.h"

using namespace quelvo;

namespace {

constexpr std::size_t kMaxCheckedSlots = 32;

void plan(const nlohmann::json& value, const std::string& raw) {
  const ProtocolPortsState state = ProtocolPortsState::fromJson(value);
  const PortPlan& p = state.plan;
  FUZZ_CHECK(p.diff(p).empty());
  (void)protocolPortsBody(p.resetAll(), p);
  std::size_t slots = 0;
  for (const auto& protocol : p.protocols) slots += protocol.slots.size();
  if (slots > kMaxCheckedSlots) return;
  // Ports to try come from the input's last bytes, so the fuzzer steers them.
  std::vector<int64_t> ports = {0, 22, 443, 65535, 65536};
  for (std::size_t i = 0; i + 1 < raw.size() && ports.size() < 9; i += 2) {
    ports.push_back(static_cast<uint8_t>(raw[raw.size() - 1 - i]) * 256 +
                    static_cast<uint8_t>(raw[raw.size() - 2 - i]));
  }
  for (const auto& protocol : p.protocols) {
    for (std::size_t index = 0; index <= protocol.slots.size(); ++index) {
      for (int64_t port : ports) {
        const PortCheck result = p.check(protocol.kind, index, port);
        if (result.as<PortFree>() != nullptr) {
          const PortPlan moved = p.apply(protocol.kind, index, port);
          FUZZ_CHECK(moved._slotAt(protocol.kind, index).port == port);
        }
        if (const auto* conflict = result.as<PortConflict>()) {
          for (auto fix : {ConflictFix::swap, ConflictFix::moveOther, ConflictFix::manual}) {
            (void)p.apply(protocol.kind, index, port, fix, int64_t{30001});
          }
          (void)p.checkManual(protocol.kind, index, port, *conflict, 30001);
        }
      }
    }
  }
}

void awg(const nlohmann::json& value) {
  try {
    const QuelvoAWGParams params = QuelvoAWGParams::fromJson(value);
    (void)validateQuelvoAWGParams(params);
    const QuelvoAWGParams again =
        QuelvoAWGParams::fromJson(nlohmann::json::parse(params.toJson().dump()));
    FUZZ_CHECK(again.toJson() == params.toJson());
  } catch (const std::invalid_argument&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw = fuzz::text(data, size);
  const nlohmann::json value = fuzz::parse(raw);
  if (value.is_discarded()) return 0;
  plan(value, raw);
  awg(value);
  for (int status : {200, 400, 409, 503}) {
    if (const auto r = ProtocolPortsRejection::fromBody(value, status)) {
      (void)r->kind();
      (void)r->otherKind();
      (void)protocolPortsErrorKey(r->errorCode, r);
    }
  }
  return 0;
}
