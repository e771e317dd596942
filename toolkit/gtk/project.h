#pragma once
// Where the view finds the application library and its files, and the entry-point arguments.
#include <string>
#include <vector>

namespace quelvo {

struct ViewProject {
  std::string applicationLibrary;  // <program dir>/lib/libquelvo_app.so
  std::string assetsPath;          // <program dir>/data/assets
  std::string dataPath;            // <program dir>/data
  std::vector<std::string> entryArguments;

  // The default locations beside the running program. In test mode the environment variable
  // "QUELVO_APP_LIBRARY" may name another application library.
  static ViewProject withDefaultLocations();
};

// The directory of the running program ("/proc/self/exe"), or "." when it cannot be read.
std::string programDirectory();

}  // namespace quelvo
