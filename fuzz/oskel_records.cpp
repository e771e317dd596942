// The assistant's records as the backend sends them: a message (with its proposed actions), a
// failure body and the parameter readers. Any JSON gives a record or one of the record failures,
// never anything else; a kept action satisfies the acceptance rules.
#include <string>

#include "features/oskel/oskel_models.h"
#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  (void)oskelConnectionReport(input);
  (void)oskelQueryComponent(input);
  const nlohmann::json value = parseJsonBounded(input);
  if (value.is_discarded()) return 0;
  const nlohmann::json rows = value.is_array() ? value : nlohmann::json::array({value});
  for (const auto& row : rows) {
    try {
      const OskelMessage message = OskelMessage::fromJson(row);
      FUZZ_CHECK(message.role == "user" || message.role == "assistant");
      for (const auto& action : message.actions) {
        FUZZ_CHECK(action.parameters.is_object() && action.result.is_object());
        FUZZ_CHECK(isOskelLocalKind(action.kind) || action.requiresConfirmation);
        if (action.kind == "app_set_protocol") {
          FUZZ_CHECK(oskelProtocolParameter(action.parameters["protocol"]).has_value());
        }
      }
    } catch (const OskelFormatError&) {
    } catch (const OskelTypeError&) {
    }
    (void)OskelRequestFailure::fromResponse(400, &row).messageKey();
    if (row.is_object()) {
      for (const char* key : {"payment_url", "payment_method", "protocol"}) {
        const auto it = row.find(key);
        if (it == row.end()) continue;
        if (const auto uri = oskelPaymentUri(*it)) FUZZ_CHECK(*uri == it->get<std::string>());
        (void)oskelPaymentMethod(*it);
        (void)oskelProtocolParameter(*it);
      }
    }
  }
  return 0;
}
