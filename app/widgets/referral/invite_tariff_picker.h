#pragma once
// The plan the user's invitees are offered: tiles with prices and states, and a sentence that
// sums up the choice. The referral page builds the options, saves the choice and says what is
// selected and whether a save runs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "widgets/basic.h"

namespace quelvo {

// In display order; the wire name of a member is its name.
enum class InviteTariff { personal, shared, choice, free };

std::string inviteTariffWireName(InviteTariff t);
std::optional<InviteTariff> inviteTariffFromWire(const std::string& name);
// "InviteTariff.personal", for logs.
std::string inviteTariffLogName(InviteTariff t);
// "PERSONAL", "SHARED", "FREE" as they stand; the choice plan's name is translated.
std::string inviteTariffName(InviteTariff t);

struct InviteTariffOption {
  InviteTariff tariff = InviteTariff::personal;
  std::optional<std::string> price;
  std::optional<std::string> promoPrice;
  bool available = false;
  bool soon = false;
};

struct InviteTariffPickerArgs {
  Key key;
  int64_t percent = 0;
  std::vector<InviteTariffOption> options;
  InviteTariff selected = InviteTariff::personal;
  std::function<void(InviteTariff)> onSelect;
  bool busy = false;
};

// The summary sentence, or none when no option is the selected one.
std::optional<std::string> inviteTariffSummary(const InviteTariffPickerArgs& args);
// Columns of tiles for an available width: 4 from 600, else 2.
int inviteTariffColumns(double width);

// Tiles are keyed "invite-tariff-<name>", the summary "invite-tariff-summary".
Widget InviteTariffPicker(InviteTariffPickerArgs args);

}  // namespace quelvo
