/*
 * Builds the candidate cards through the view seams, where a null widget means the card does not
 * apply, and reduces them to the facts that chooseHomeCard ranks. The yes/no queries and the drawn
 * slot share homeSlotCards and homeSlotFacts, so they judge a card by the same test. Nothing is
 * cached here, so each call builds the candidates again.
 */
#include "pages/home/view/home_card_slot_view.h"

#include "pages/home/home_hooks.h"
#include "pages/home/home_page_state.h"
#include "widgets/basic.h"

namespace quelvo {
namespace {

struct HomeSlotCards {
  Widget trial, operation, autofix, suspended, splitExit, missingExit, pairEntry;
};

// The trial card stays null without a home or while its holder says it is not visible; the other
// six seams are asked regardless.
HomeSlotCards homeSlotCards(const HomeCardArgs& a) {
  HomeViewSeams& v = homeViewSeams();
  Widget trial;
  if (a.home && a.home->_nopay().cardVisible()) trial = a.home->_nopay().card(a.context);
  return {trial,
          v.operationCard(a),
          v.autofixCard(a),
          v.suspendedCard(a),
          v.splitExitCard(a),
          v.missingExitCard(a),
          v.pairEntryCard(a)};
}

// With both a trial and an autofix card, the trial fact is true only if takesAutofixRoom() holds;
// with no autofix card, a non-null trial card is enough.
HomeCardFacts homeSlotFacts(const HomeCardArgs& a, const HomeSlotCards& c) {
  // Before the trial runs its card yields to the automatic fixer's.
  const bool trialRanks = a.home && (a.home->_nopay().takesAutofixRoom() || !c.autofix);
  return {.trial = c.trial != nullptr && trialRanks,
          .operation = c.operation != nullptr,
          .autofix = c.autofix != nullptr,
          .suspended = c.suspended != nullptr,
          .splitExits = c.splitExit != nullptr,
          .missingExit = c.missingExit != nullptr,
          .pairEntry = c.pairEntry != nullptr};
}

}  // namespace

HomeCardFacts homeCardFacts(const HomeCardArgs& args) {
  return homeSlotFacts(args, homeSlotCards(args));
}

bool homeCardSlotFilled(const HomeCardArgs& args) {
  return chooseHomeCard(homeCardFacts(args)).card.has_value();
}

// Unlike homeCardSlotFilled, a trial card without the fixer's room does not count, so the slot can
// hold a card while this answers false.
bool homeCardShown(const HomeCardArgs& args) {
  const HomeCardFacts f = homeCardFacts(args);
  // The trial's own card counts only where it takes the automatic fixer's room.
  return f.operation || f.autofix || f.suspended || f.splitExits || f.missingExit || f.pairEntry ||
         (args.home && args.home->_nopay().takesAutofixRoom());
}

Widget homeCardSlot(const HomeCardArgs& args, const GlobalKey* pairEntryKey) {
  const HomeSlotCards cards = homeSlotCards(args);
  const HomeCardChoice choice = chooseHomeCard(homeSlotFacts(args, cards));
  if (!choice.card) return Widget();
  Widget card;
  switch (*choice.card) {
    case HomeCard::trial:
      card = cards.trial;
      break;
    case HomeCard::operation:
      card = cards.operation;
      break;
    case HomeCard::autofix:
      card = cards.autofix;
      break;
    case HomeCard::suspended:
      card = cards.suspended;
      break;
    case HomeCard::splitExit:
      card = cards.splitExit;
      break;
    case HomeCard::missingExit:
      card = cards.missingExit;
      break;
    case HomeCard::pairEntry:
      // Keyed for the ring fit, which measures the card under the ring.
      card = pairEntryKey ? Padding(EdgeInsets::all(0), cards.pairEntry, *pairEntryKey)
                          : cards.pairEntry;
      break;
  }
  // A null strip falls back to the bare card, which avoids a trailing gap.
  if (!choice.splitStrip) return card;
  Widget strip = homeViewSeams().splitExitStrip(args);
  if (!strip) return card;
  return Column(
      {card, SizedBox(0, args.compact ? 4 : 8), strip},
      {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
}

}  // namespace quelvo
