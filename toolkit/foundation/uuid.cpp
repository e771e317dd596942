#include "foundation/uuid.h"

#include <glib.h>

namespace quelvo {

std::string uuidV4() {
  gchar* text = g_uuid_string_random();
  std::string out(text);
  g_free(text);
  return out;
}

}  // namespace quelvo
