#pragma once
// One parameter of a parsed link's query, as GLib reads it without form decoding ("+" stays).
#include <glib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvo {

// The value of `name` in the query of `uri`; none without a query, an unreadable one or the name.
std::optional<std::string> uriQueryParam(GUri* uri, const char* name);

// The decoded name=value pairs of the query of `uri`, in their order. The reading ends at the first
// pair that does not decode; the pairs before it stay and `complete` is false.
struct UriQueryPairs {
  std::vector<std::pair<std::string, std::string>> pairs;
  bool complete = true;
};
UriQueryPairs uriQueryPairs(GUri* uri);

}  // namespace quelvo
