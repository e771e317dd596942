/*
 * Turns a report into a status only when it says "down", fills a blank via from the entry, and
 * writes the status back under the same keys.
 */
#include "models/split_exit_status.h"

#include <nlohmann/json.hpp>

#include "models/lenient_text.h"

namespace quelvo {

std::optional<SplitExitStatus> SplitExitStatus::fromJson(const RecordJson& value) {
  using namespace record_json;
  const RecordJson* state = member(value, "state");
  // The type test goes before get, which throws on a value that is not a string.
  if (state == nullptr || !state->is_string() || state->get<std::string>() != "down")
    return std::nullopt;
  SplitExitStatus status;
  status.entry = trimText(text(member(value, "entry")));
  if (status.entry.empty()) return std::nullopt;
  status.via = trimText(text(member(value, "via")));
  if (status.via.empty()) status.via = status.entry;
  status.othersExit = trueOnly(member(value, "others_exit"));
  return status;
}

RecordJson SplitExitStatus::toJson() const {
  RecordJson out = RecordJson::object();
  out["state"] = "down";
  out["entry"] = entry;
  out["via"] = via;
  if (othersExit) out["others_exit"] = true;
  return out;
}

}  // namespace quelvo
