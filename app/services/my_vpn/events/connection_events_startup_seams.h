#pragma once
// The connection events' part of the start-up: the error hooks and the start steps' error reports.
namespace quelvo {

void installConnectionEventsStartupSeams();

}  // namespace quelvo
