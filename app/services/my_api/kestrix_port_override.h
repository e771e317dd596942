#pragma once
// Sets the premium protocol's in-memory port choice for a service key ("auto", "22", a port), or
// forgets it with none.
#include <optional>
#include <string>

namespace quelvo {

void setKestrixPortOverride(const std::string& serviceKey, std::optional<std::string> value);

}  // namespace quelvo
