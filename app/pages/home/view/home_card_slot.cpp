/*
 * Picks one card by fixed priority, the first true fact winning. With autofix and splitExits both
 * set, the fixer's card wins and the second value is true.
 */
#include "pages/home/view/home_card_slot.h"

namespace quelvo {

HomeCardChoice chooseHomeCard(const HomeCardFacts& f) {
  if (f.trial) return {HomeCard::trial, false};
  if (f.operation) return {HomeCard::operation, f.splitExits};
  if (f.autofix) return {HomeCard::autofix, f.splitExits};
  if (f.suspended) return {HomeCard::suspended, f.splitExits};
  if (f.splitExits) return {HomeCard::splitExit, false};
  if (f.missingExit) return {HomeCard::missingExit, false};
  if (f.pairEntry) return {HomeCard::pairEntry, false};
  return {};
}

}  // namespace quelvo
