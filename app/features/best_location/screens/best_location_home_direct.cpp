// The home-direct option of the best-location page: which home country to show, adopting the
// latest lookup, and the card and note that switch it.
#include "features/best_location/best_location_theme.h"
#include "features/best_location/screens/best_location_page.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "widgets/animation.h"
#include "widgets/basic.h"
#include "widgets/controls.h"

namespace quelvo {
namespace {

// Chooses the home country and draws the two forms of the switch that sends it direct, a card and
// a smaller note, which share the _homeDirect flag. _acceptHome numbers each lookup and spawns
// adoptHome, which stores the answer in _loadedHome only if the page, the controller and the
// number still match. _home then prefers that value to the one from the setup and takes the
// display name from the catalogue where it can.
constexpr auto kHomeHighlight = Duration(160);

// Waits for one lookup and stores its answer. A lookup that throws leaves the earlier home in
// place, whereas one that succeeds without a country clears it, and _home falls back to the setup.
Task<void> adoptHome(BestLocationPageState* self, Alive alive, int generation,
                     const BestLocationController* controller, DirectCountryLookup lookup) {
  std::optional<DirectCountry> value;
  try {
    value = co_await lookup;
  } catch (const std::exception&) {
    co_return;
  }
  // alive comes first because self may no longer exist. The number drops overtaken answers: if
  // lookup 1 finishes after lookup 2 has started, it finds 2 and is ignored. The controller is
  // compared by address only, so an old one is not touched.
  if (!alive || !self->mounted() || self->_homeGeneration != generation ||
      &self->controller() != controller || !self->controller().isCurrent()) {
    co_return;
  }
  self->setState([&] { self->_loadedHome = std::move(value); });
}

// A reply field as text: strings as they are, nothing as empty, anything else as its JSON.
std::string textOf(const nlohmann::json& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return {};
  // get<std::string> would throw on a value of another type, hence the dump.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

// Reads the home country from a reply, or gives nothing if the data object is missing or the code
// is not two characters long. The code is kept in lower case, and a missing name falls back to the
// code in capitals: " DE " without a name gives "de" and "DE".
std::optional<DirectCountry> DirectCountry::fromResponse(const nlohmann::json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto data = reply.find("data");
  if (data == reply.end() || !data->is_object()) return std::nullopt;
  const std::string code = lowerAscii(place_text::trimmed(textOf(*data, "home_country")));
  if (place_text::characters(code) != 2) return std::nullopt;
  std::string name = place_text::trimmed(textOf(*data, "home_country_name"));
  if (name.empty()) name = upperAscii(code);
  return DirectCountry{code, name};
}

// Gives no home while the controller is not current. The catalogue flag is lowered before the
// comparison, so the candidate's code must be in lower case to match; without a match the
// candidate keeps its own name.
std::optional<DirectCountry> BestLocationPageState::_home() const {
  if (!controller().isCurrent()) return std::nullopt;
  std::optional<DirectCountry> candidate = _loadedHome;
  if (!candidate && _setup) candidate = _setup->home;
  if (!candidate) return std::nullopt;
  for (const auto& c : controller().countries) {
    if (lowerAscii(c.flag) == candidate->code)
      return DirectCountry{candidate->code, _countryName(c)};
  }
  return candidate;
}

void BestLocationPageState::_acceptHome(DirectCountryLookup home) {
  // Raised before the validity check, so that even an invalid lookup makes an older one still
  // under way lose its claim.
  const int generation = ++_homeGeneration;
  if (!home.valid()) return;
  spawn(adoptHome(this, alive(), generation, &controller(), std::move(home)), "best location home");
}

Widget BestLocationPageState::_homeDirectSwitch(Key key) {
  return Switch({.key = std::move(key),
                 .value = _homeDirect,
                 .onChanged = [this](bool v) { setState([&] { _homeDirect = v; }); },
                 .activeColor = BestLocationColors::green,
                 .label = tr("best_location_home_title")});
}

// Makes the whole frame a tap target around the switch. The handler flips the flag as it is at the
// time of the tap, not the value that this build was drawn with.
Widget BestLocationPageState::_homeDirectFrame(HomeDirectFrame look, Widget row) {
  const bool on = _homeDirect;
  Widget frame = AnimatedContainer(
      {.duration = kHomeHighlight,
       .decoration =
           BoxDecoration{.color = on ? BestLocationColors::homeGround : BestLocationColors::card,
                         .border = {1, on ? BestLocationColors::green.withAlpha(look.outlineAlpha)
                                          : BestLocationColors::outline},
                         .radius = BorderRadius::circular(look.radius)},
       .padding = look.padding,
       .child = std::move(row)});
  return GestureDetector({.key = std::move(look.key),
                          .onTap = [this] { setState([&] { _homeDirect = !_homeDirect; }); },
                          .child = std::move(frame)});
}

// The caller supplies the home, so unlike the note this card has no empty form.
Widget BestLocationPageState::_homeDirectCard(const DirectCountry& home) {
  Widget title =
      Row({Flexible(Text(tr("best_location_home_title"),
                         {.style = _t(14.5, Colors::white, 1.25, FontWeight::semiBold)})),
           SizedBox(8, 0), _badge(tr("best_location_home_badge"))});
  Widget texts = Column({title, Text(tr("best_location_home_body", {{"country", home.name}}),
                                     {.style = _t(12.5, BestLocationColors::muted, 1.35)})},
                        {.crossAxisAlignment = CrossAxisAlignment::start,
                         .mainAxisSize = MainAxisSize::min,
                         .spacing = 4});
  Widget sw = _homeDirectSwitch(Key("best-location-home-direct-switch"));
  return _homeDirectFrame(
      {.key = Key("best-location-home-direct"),
       .outlineAlpha = 0.55,
       .radius = 16,
       .padding = EdgeInsets::all(14)},
      Row({_codeFlag(home.code, 28), SizedBox(12, 0), Expanded(texts), SizedBox(8, 0), sw}));
}

// Takes no space when there is no home. Its text changes with the switch, while the card's body
// stays the same in both states.
Widget BestLocationPageState::_homeDirectNote() {
  auto home = _home();
  if (!home) return SizedBox(0, 0);
  const bool on = _homeDirect;
  Widget sw = _homeDirectSwitch(Key("best-location-home-direct-note-switch"));
  return _homeDirectFrame(
      {.key = Key("best-location-home-direct-note"),
       .outlineAlpha = 0.4,
       .radius = 14,
       .padding = EdgeInsets::symmetric(12, 8)},
      Row({_codeFlag(home->code, 20), SizedBox(10, 0),
           Expanded(
               Text(on ? tr("best_location_home_note", {{"country", home->name}})
                       : tr("best_location_home_note_off", {{"country", home->name}}),
                    {.style = _t(12.5, on ? Colors::white : BestLocationColors::muted, 1.35)})),
           SizedBox(8, 0), sw}));
}

}  // namespace quelvo
