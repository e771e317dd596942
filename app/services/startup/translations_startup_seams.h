#pragma once
// The translations' part of the start-up: loading the texts before the first page.
namespace quelvo {

void installTranslationsStartupSeams();

}  // namespace quelvo
