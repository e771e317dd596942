#pragma once
// The text that names a download test's stage, the same on every page that shows one.
#include <string_view>

#include "features/best_location/https_download_probe.h"

namespace quelvo {

std::string_view downloadStageTextKey(DownloadStage stage);

}  // namespace quelvo
