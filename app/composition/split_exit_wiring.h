#pragma once
// Puts the split exit watches where their neighbours call them: the home screen's seams (the
// services list, the notifiers it follows, the dismissals it loads) and the premium protocol's
// enrolment reply, whose header names the unavailable exits.
namespace quelvo {

void installSplitExitNeighbours();

}  // namespace quelvo
