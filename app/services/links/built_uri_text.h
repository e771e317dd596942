#pragma once
// A URI put together from its parts, as text: the links that move a host, a base or a query build
// theirs here.
#include <glib.h>

#include <string>

namespace quelvo {

// GLib's normal text of the URI with these parts; a null part is left out, and so is a port of -1.
// Parts GLib cannot join (a host followed by a relative path) give an empty text.
std::string builtUriText(GUriFlags flags, const char* scheme, const char* userinfo,
                         const char* host, int port, const char* path, const char* query,
                         const char* fragment);

}  // namespace quelvo
