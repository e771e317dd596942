/*
 * Maps a download stage to its translation key, not to translated text; a value outside the enum
 * falls back to the waiting key.
 */
#include "features/best_location/download_stage_text.h"

#include "localization/translations.h"

namespace quelvo {

std::string_view downloadStageTextKey(DownloadStage stage) {
  switch (stage) {
    case DownloadStage::waiting:
      return TrKey("speed_waiting");
    case DownloadStage::warming:
      return TrKey("speed_warming");
    case DownloadStage::downloading:
      return TrKey("speed_downloading");
    case DownloadStage::releasing:
      return TrKey("speed_releasing");
  }
  return TrKey("speed_waiting");
}

}  // namespace quelvo
