#pragma once
// One parameter of a parsed link's query, as GLib reads it without form decoding ("+" stays).
#include <glib.h>

#include <optional>
#include <string>

namespace quelvo {

// The value of `name` in the query of `uri`; none without a query, an unreadable one or the name.
std::optional<std::string> uriQueryParam(GUri* uri, const char* name);

}  // namespace quelvo
