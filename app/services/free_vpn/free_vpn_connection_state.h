#pragma once
// The free connection's state as its own sources share it: the notes written by allocation and
// save, the error home reads and the in-flight flag.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "models/free_vpn_capabilities.h"
#include "services/free_vpn/free_vpn_error.h"

namespace quelvo {

// The token owner of the current access token ("" signed out).
std::string freeOwnerNow();
void freeNoteSnapshot(const FreeVpnCapabilities& capabilities, const nlohmann::json& config);
void freeClearSnapshot();
void freeDropLastSaved();
void freeSetLastError(const std::optional<FreeVpnError>& error);
void freeSetOperationInFlight(bool on);
// The revision of the last saved note when it belongs to the current owner.
std::optional<std::string> freeLastSavedRevisionForOwner();

}  // namespace quelvo
