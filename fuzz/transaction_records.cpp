// The payment history's records as the backend sends them: any JSON gives a transaction or a
// record type error, and a read transaction writes back the same six texts.
#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "models/record_json.h"
#include "models/transaction.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;
  const nlohmann::json rows = value.is_array() ? value : nlohmann::json::array({value});
  for (const auto& row : rows) {
    try {
      const Transaction t = Transaction::fromJson(row);
      const nlohmann::json written = nlohmann::json::parse(t.toJson().dump());
      FUZZ_CHECK(Transaction::fromJson(written) == t);
    } catch (const RecordTypeError&) {
    }
  }
  return 0;
}
