#pragma once
// The sheets near the end of a trial: the last-minute sheet offers to keep the tested route while
// the tunnel still runs and follows the countdown live, closing itself once the trial stops
// running; the notify-ask sheet asks whether the end of a trial may be announced by desktop
// notifications (this platform's engine never asks, the path stays for one that does).
#include <string>

#include "features/nopay/home/nopay_engine.h"
#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

// The member name is the action logged when the sheet closes.
enum class NopayLastMinuteChoice { keep, signin, later };
std::string toString(NopayLastMinuteChoice choice);

struct NopayLastMinuteBodyOptions {
  NopayEngine* engine = nullptr;
  // The sheet speaks of a bonus hour (and its title follows the bonus time left).
  bool bonus = false;
};
// Closes its sheet with a NopayLastMinuteChoice; keyed "nopay-last-minute".
Widget NopayLastMinuteBody(NopayLastMinuteBodyOptions options);

// The user's choice; a dismissal answers later. With bonus false the sheet is the timer warning
// and logs it.
Task<NopayLastMinuteChoice> showNopayLastMinute(BuildContext& context, NopayEngine& engine,
                                                bool bonus);

// Keyed "nopay-notify-ask".
Widget NopayNotifyAskBody();

// True when the user allowed the end notices; false when skipped or dismissed. Logs nothing.
Task<bool> showNopayNotifyAsk(BuildContext& context);

}  // namespace quelvo
