/*
 * Turns a status into text through a table indexed by the enum's value, so both must keep one
 * order: value 4 is "updateRequired".
 */
#include "models/service_protocol_status.h"

#include "models/wire_name_table.h"

namespace quelvo {

namespace {

constexpr MemberNames<7> kStatusNames{
    "ready",          "manual",     "configuring",      "unavailable",
    "updateRequired", "deprecated", "reinstallRequired"};

}  // namespace

std::string toString(ServiceProtocolStatus status) {
  return memberText("ServiceProtocolStatus", kStatusNames, status, "ready");
}

}  // namespace quelvo
