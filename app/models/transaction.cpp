/*
 * Converts a transaction to and from JSON, with one shared helper so that all its fields treat
 * absent, null and mistyped values alike.
 */
#include "models/transaction.h"

#include "models/record_json.h"

namespace quelvo {
namespace {

std::string transactionText(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string())
    throw RecordTypeError(std::string("Transaction: \"") + key + "\" is not a text");
  return it->get<std::string>();
}

}  // namespace

Transaction Transaction::fromJson(const nlohmann::json& object) {
  if (!object.is_object()) throw RecordTypeError("Transaction: not an object");
  // Designated initialisers must follow the declaration order of the members.
  return {.id = transactionText(object, "id"),
          .amount = transactionText(object, "amount"),
          .currency = transactionText(object, "currency"),
          .type = transactionText(object, "type"),
          .dateAdded = transactionText(object, "date_added"),
          .status = transactionText(object, "status")};
}

// Empty fields are written too, so a key that was absent or null on reading comes back as an empty
// string.
nlohmann::ordered_json Transaction::toJson() const {
  return {{"id", id},     {"amount", amount},        {"currency", currency},
          {"type", type}, {"date_added", dateAdded}, {"status", status}};
}

}  // namespace quelvo
