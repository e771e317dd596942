/*
 * Lets the user type a site, has it requested through NopayCustomChecks and lists the answers in a
 * bottom sheet. nopayCustomChecks() finds the model for the engine, and the button and the
 * keyboard's go action both start _check(). That coroutine validates the text, marks the sheet
 * busy, awaits the model and then stores a row for build() to draw. The number of checks left
 * stays in the model, while the rows and the error live in the sheet's state and go with it.
 */
#include "features/nopay/flow_c/nopay_custom_check_sheet.h"

#include <exception>
#include <utility>

#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/screens/nopay_picking_page.h"
#include "features/nopay/screens/nopay_sheet_kit.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

constexpr double kCustomFieldHeight = 46;
constexpr double kCustomGoWidth = 132;

// The live engine's model behind the sheet's interface.
class NopayLiveCustomChecks : public NopayCustomChecks {
 public:
  // Keeps a reference only, so the live engine that owns the B/C model must outlive this adapter.
  explicit NopayLiveCustomChecks(NopayBcLive& bc) : bc_(bc) {}
  int customChecksLeft() const override { return bc_.customChecksLeft(); }
  Task<NopayCheckResult> checkSite(std::string text) override {
    return bc_.checkSite(std::move(text));
  }

 private:
  NopayBcLive& bc_;
};

// The host of an address that parsed (a scheme, no user information): what the row shows, so
// a path or a query typed with it never appears.
std::string customHostOf(const std::string& address) {
  // Cuts after the scheme and stops at the first port, path, query or fragment mark: a host
  // followed by ":8080/a?b" gives the host alone. Without a scheme the result is empty, and the
  // caller falls back to the typed text.
  const auto scheme = address.find("://");
  if (scheme == std::string::npos) return "";
  std::string rest = address.substr(scheme + 3);
  // A bracketed IPv6 host contains colons, so the cut below would break it; it is taken up to and
  // including the closing bracket.
  if (!rest.empty() && rest[0] == '[') {
    const auto close = rest.find(']');
    return close == std::string::npos ? "" : rest.substr(0, close + 1);
  }
  return rest.substr(0, rest.find_first_of(":/?#"));
}

}  // namespace

std::shared_ptr<NopayCustomChecks> nopayCustomChecks(NopayEngine& engine) {
  // The aliasing pointer has no owner but is not null, so it passes the callers' null test and
  // never deletes the engine.
  if (auto* own = dynamic_cast<NopayCustomChecks*>(&engine)) {
    // Shares nothing: the engine outlives its sheets.
    return std::shared_ptr<NopayCustomChecks>(std::shared_ptr<void>(), own);
  }
  // A new adapter per call is fine, since it holds no state of its own and the count stays in the
  // model.
  if (auto* live = dynamic_cast<NopayLiveEngine*>(&engine))
    return std::make_shared<NopayLiveCustomChecks>(live->bc());
  return nullptr;
}

Task<void> showNopayCustomCheck(BuildContext& context, NopayEngine& engine) {
  NopayEngine* e = &engine;
  Task<std::any> shown = showNopaySheetRaw(
      context, [e](BuildContext&) -> Widget { return std::make_shared<NopayCustomCheckBody>(*e); });
  co_await shown;
}

std::shared_ptr<NopayCustomChecks> NopayCustomCheckBodyState::checks() {
  return nopayCustomChecks(*widget().engine);
}

Task<void> NopayCustomCheckBodyState::_check() {
  // Taken before the first suspension, because afterwards the state itself may be gone and only
  // this local handle can tell.
  const Alive alive = this->alive();
  // The local pointer keeps the adapter alive across the await below.
  std::shared_ptr<NopayCustomChecks> model = checks();
  const std::string text = place_text::trimmed(_field.text());
  // The busy test matters for the keyboard: the field stays enabled during a check, so its go
  // action can call this again.
  if (!model || _busy || text.empty()) co_return;
  // Parsing comes before checkSite(), so a mistyped address costs none of the allowed checks. The
  // typed text stays in the field to be corrected.
  const std::optional<std::string> address = NopayChecks::parseCustomAddress(text);
  if (!address) {
    setState([&] { _error = npBcTr("c3_custom_bad"); });
    co_return;
  }
  // Asked again here because the count may have changed since the last build.
  if (model->customChecksLeft() < 1) co_return;
  setState([&] {
    _busy = true;
    _error.reset();
  });
  // Starts as a failure, so an exception leaves a complete row to list.
  NopayCheckResult result{false, 0, "other"};
  try {
    Task<NopayCheckResult> checking = model->checkSite(text);
    result = co_await checking;
  } catch (const std::exception&) {
    // Listed as a site that did not open; the sheet must not stay busy.
  }
  // A sheet closed meanwhile drops the answer; the check stays counted.
  if (!alive || !mounted()) co_return;
  std::string label = customHostOf(*address);
  if (label.empty()) label = text;
  setState([&] {
    _busy = false;
    // Inserted at the front to keep the newest first; checking the same site twice gives two rows.
    _results.insert(_results.begin(), {std::move(label), result});
  });
  _field.clear();
}

Widget NopayCustomCheckBodyState::resultRow(
    const std::pair<std::string, NopayCheckResult>& row) const {
  const NopayCheckResult& r = row.second;
  const std::string answer =
      r.ok ? tr("nopay.a2c.c3_custom_ok", {{"t", npBcTr("sec", {{"s", nopaySecondsText(r.ms)}})}})
           : tr("nopay.a2c.c3_custom_fail");
  return Row({Icon(r.ok ? Icons::checkCircle : app_icons::cancel,
                   {.size = 20, .color = r.ok ? nopay_palette::green : nopay_palette::red}),
              Expanded(Text(row.first, {.style = {.size = 14, .color = nopay_palette::text},
                                        .maxLines = 1,
                                        .overflow = TextOverflow::ellipsis})),
              Text(answer, {.style = {.size = 13,
                                      .weight = FontWeight::semiBold,
                                      .color = r.ok ? nopay_palette::green : nopay_palette::red}})},
             {.key = Key("nopay-custom-result"), .spacing = 10});
}

Widget NopayCustomCheckBodyState::build(BuildContext&) {
  const std::shared_ptr<NopayCustomChecks> model = checks();
  // No model counts as no checks left, which disables both the field and the button.
  const int left = model ? model->customChecksLeft() : 0;
  const bool open = left > 0;
  auto run = [this, alive = alive()] {
    // Guards the later tap or submit, which can come after the sheet has closed.
    if (!alive || !mounted()) return;
    Task<void> checking = _check();
    spawn(checking, "nopay custom check");
  };

  const std::string hint = npBcTr("c3_custom_hint");
  Widget field =
      SizedBox({.height = kCustomFieldHeight,
                .child = Semantics(
                    {.label = hint,
                     .child = TextField({.key = Key("nopay-custom-field"),
                                         .controller = &_field,
                                         .hint = hint,
                                         .keyboard = KeyboardKind::url,
                                         .action = TextInputAction::go,
                                         .enabled = open,
                                         .onSubmitted = [run](const std::string&) { run(); }})})});
  Widget go = SizedBox({.width = kCustomGoWidth,
                        .child = NopayPrimaryButton(
                            {.key = Key("nopay-custom-go"),
                             .label = npBcTr("c3_custom_go"),
                             .onTap = open ? std::function<void()>(run) : std::function<void()>(),
                             .busy = _busy})});

  std::string status;
  Color statusColor = nopay_palette::muted;
  // An error outranks the count: after a bad address with 3 checks left the line shows the error,
  // until a valid check clears it.
  if (_error) {
    status = *_error;
    statusColor = nopay_palette::orange;
  } else if (!open) {
    status = npBcTr("c3_custom_none");
  } else {
    status = npBcTr("c3_custom_left", {{"n", std::to_string(left)}});
  }

  Widgets column{NopaySheetHeader({.icon = app_icons::travelExplore, .title = npBcTr("c3_custom")}),
                 Row({Expanded(std::move(field)), std::move(go)}, {.spacing = 10}),
                 Text(status, {.key = Key("nopay-custom-status"),
                               .style = {.size = 13, .color = statusColor},
                               .maxLines = 2,
                               .overflow = TextOverflow::ellipsis})};
  for (const auto& row : _results) column.push_back(resultRow(row));
  column.push_back(
      Text(npBcTr("c3_custom_note"), {.style = {.size = 12, .color = nopay_palette::muted}}));
  return Padding(EdgeInsets::only(20, 0, 20, 16),
                 Column(std::move(column), {.key = Key("nopay-custom-check"),
                                            .crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .spacing = 12}));
}

}  // namespace quelvo
