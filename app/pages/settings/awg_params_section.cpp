#include "pages/settings/awg_params_section.h"

#include <map>
#include <memory>

#include "foundation/scheduler.h"
#include "localization/ascii_trim.h"
#include "localization/translations.h"
#include "pages/settings/server_setting_lines.h"
#include "services/my_api/protocol_ports_api.h"
#include "services/my_vpn/my_vpn.h"
#include "utils/whole_decimal.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"
#include "widgets/primary_loading.h"
#include "widgets/settings/settings_column_card.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/text.h"
#include "widgets/text_field.h"

namespace quelvo {
namespace {

class QuelvoAWGParamsSectionState;

class QuelvoAWGParamsSection
    : public StatefulOf<QuelvoAWGParamsSection, QuelvoAWGParamsSectionState> {
 public:
  explicit QuelvoAWGParamsSection(QuelvoAWGParamsSectionArgs args) : args(std::move(args)) {}
  QuelvoAWGParamsSectionArgs args;
  std::string typeName() const override { return "QuelvoAWGParamsSection"; }
};

constexpr double kFieldWidth = 84;

struct FieldSpec {
  const char* key;
  const char* label;
  int64_t QuelvoAWGParams::*field;
};

// The order of the fields on screen and of form reading.
const FieldSpec kFieldSpecs[] = {
    {"jc", "Jc", &QuelvoAWGParams::jc},       {"jmin", "Jmin", &QuelvoAWGParams::jmin},
    {"jmax", "Jmax", &QuelvoAWGParams::jmax}, {"s1", "S1", &QuelvoAWGParams::s1},
    {"s2", "S2", &QuelvoAWGParams::s2},       {"s3", "S3", &QuelvoAWGParams::s3},
    {"s4", "S4", &QuelvoAWGParams::s4},       {"h1", "H1", &QuelvoAWGParams::h1},
    {"h2", "H2", &QuelvoAWGParams::h2},       {"h3", "H3", &QuelvoAWGParams::h3},
    {"h4", "H4", &QuelvoAWGParams::h4},
};

bool sameNumbers(const QuelvoAWGParams& a, const QuelvoAWGParams& b) {
  for (const FieldSpec& spec : kFieldSpecs) {
    if (a.*spec.field != b.*spec.field) return false;
  }
  return true;
}

enum class ApplyPhase { applying, applied };

class QuelvoAWGParamsSectionState : public State<QuelvoAWGParamsSection> {
 public:
  void initState() override {
    serviceId_ = widget().args.serviceId;
    for (const FieldSpec& spec : kFieldSpecs)
      controllers_[spec.key] = std::make_unique<TextEditingController>();
    spawn(_load(), "awg params load");
  }

  void dispose() override { controllers_.clear(); }

  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    Widgets column;
    column.push_back(
        Row({Icon(app_icons::tune, {.size = 20, .color = kSettingsAccentColor}), SizedBox(10, 0),
             Expanded(Text(
                 tr("quelvo_awg_params_title"),
                 {.style = {.size = 16, .weight = FontWeight::semiBold, .color = Colors::white}})),
             IconButton({.key = Key("quelvo-awg-help-button"),
                         .icon = app_icons::question,
                         .onPressed = [this, at] { spawn(_showHelp(*at), "awg help"); },
                         .tooltip = tr("quelvo_awg_help_title"),
                         .foreground = app_colors::muted})}));
    column.push_back(SizedBox(0, 6));
    column.push_back(Text(tr("quelvo_awg_params_description"),
                          {.style = {.size = 13, .color = app_colors::muted, .height = 1.3}}));
    column.push_back(SizedBox(0, 12));
    if (loading_) {
      column.push_back(Center(PrimaryLoading(28, Key("quelvo-awg-loading"))));
    } else if (loadMessage_) {
      column.push_back(serverSettingErrorText(*loadMessage_, "quelvo-awg-load-error"));
      column.push_back(SizedBox(0, 8));
      column.push_back(TextButton({.key = Key("quelvo-awg-retry"),
                                   .label = tr("reload"),
                                   .onPressed = [this] { spawn(_load(), "awg params load"); }}));
    } else if (current_) {
      _editor(column);
    }
    return SettingsColumnCard(
        {.key = Key("quelvo-awg-params-section"), .children = std::move(column)});
  }

 private:
  void _editor(Widgets& column) {
    const std::optional<QuelvoAWGParams> form = _readFormValues();
    Widgets chips;
    for (const AWGPreset& p : awgPresets()) {
      const bool selected = form && sameNumbers(*form, p.params);
      std::function<void()> onSelected;
      if (!saving_) onSelected = [this, params = p.params] { _applyPreset(params); };
      chips.push_back(Chip({.key = Key("quelvo-awg-preset-" + p.id),
                            .label = tr(p.labelKey),
                            .selected = selected,
                            .onSelected = std::move(onSelected)}));
    }
    column.push_back(Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8}));
    column.push_back(SizedBox(0, 12));
    Widgets fields;
    for (const FieldSpec& spec : kFieldSpecs) {
      fields.push_back(SizedBox(
          {.width = kFieldWidth,
           .child = TextField({.key = Key(std::string("quelvo-awg-field-") + spec.key),
                               .controller = controllers_[spec.key].get(),
                               .label = spec.label,
                               .keyboard = KeyboardKind::number,
                               .digitsOnly = true,
                               .enabled = !saving_,
                               .onChanged = [this](const std::string&) { setState([] {}); }})}));
    }
    column.push_back(Wrap(std::move(fields), {.spacing = 8, .runSpacing = 8}));
    if (applyPhase_) {
      const bool applying = applyPhase_ == ApplyPhase::applying;
      column.push_back(SizedBox(0, 10));
      column.push_back(serverSettingApplyStatus(
          applying, tr(applying ? "quelvo_awg_applying" : "quelvo_awg_applied"),
          "quelvo-awg-applying", "quelvo-awg-applied", "quelvo-awg-apply-status"));
    }
    if (validationMessage_) {
      column.push_back(SizedBox(0, 8));
      column.push_back(serverSettingErrorText(*validationMessage_, "quelvo-awg-validation-error"));
    }
    if (saveMessage_) {
      column.push_back(SizedBox(0, 8));
      column.push_back(serverSettingErrorText(*saveMessage_, "quelvo-awg-save-error"));
    }
    column.push_back(SizedBox(0, 14));
    if (saving_) {
      column.push_back(Center(PrimaryLoading(28)));
    } else {
      column.push_back(FilledButton({.key = Key("quelvo-awg-save-button"),
                                     .label = tr("save"),
                                     .onPressed = [this] { spawn(_save(), "awg params save"); },
                                     .expand = true}));
    }
  }

  Task<void> _showHelp(BuildContext& context) {
    Task<std::optional<bool>> showing =
        showAppConfirmDialog(context, tr("quelvo_awg_help_body"), "quelvo-awg-help-close", tr("ok"),
                             tr("quelvo_awg_help_title"), noticeExtras());
    co_await showing;
  }

  void _fillControllers(const QuelvoAWGParams& params) {
    for (const FieldSpec& spec : kFieldSpecs)
      controllers_[spec.key]->setText(std::to_string(params.*spec.field));
  }

  std::optional<QuelvoAWGParams> _readFormValues() const {
    if (!current_) return std::nullopt;
    QuelvoAWGParams out = *current_;
    for (const FieldSpec& spec : kFieldSpecs) {
      auto it = controllers_.find(spec.key);
      if (it == controllers_.end()) return std::nullopt;
      const std::optional<int64_t> value = wholeDecimal<int64_t>(trimAscii(it->second->text()));
      if (!value) return std::nullopt;
      out.*spec.field = *value;
    }
    return out;
  }

  void _applyPreset(const QuelvoAWGParams& params) {
    setState([&] {
      _fillControllers(params);
      validationMessage_.reset();
      saveMessage_.reset();
    });
  }

  Task<DataOrFailure<QuelvoAWGParams>> _read() {
    const auto& reader = widget().args.reader;
    if (reader) return reader(serviceId_);
    return ProtocolPortsApi::getQuelvoAWGParams(serviceId_);
  }

  Task<void> _load() {
    const Alive alive = this->alive();
    if (!loading_ || loadMessage_) {
      setState([&] {
        loading_ = true;
        loadMessage_.reset();
      });
    }
    Task<DataOrFailure<QuelvoAWGParams>> reading = _read();
    const DataOrFailure<QuelvoAWGParams> result = co_await reading;
    if (!alive) co_return;
    setState([&] {
      loading_ = false;
      if (result.isSuccess() && result.value()) {
        current_ = *result.value();
        _fillControllers(*current_);
      } else {
        loadMessage_ = result.message() ? result.message()->display() : tr("unexpected_error");
      }
    });
  }

  Task<std::optional<QuelvoAWGParams>> _confirmApplied(QuelvoAWGParams sent) {
    const Alive alive = this->alive();
    const int reads = widget().args.confirmReads;
    const Duration pause = widget().args.confirmPause;
    bool applyingSeen = false;
    for (int read = 0; read < reads; ++read) {
      if (read > 0) {
        Task<void> pausing = sleep(pause);
        co_await pausing;
        if (!alive) co_return std::nullopt;
      }
      Task<DataOrFailure<QuelvoAWGParams>> reading = _read();
      const DataOrFailure<QuelvoAWGParams> r = co_await reading;
      if (!alive) co_return std::nullopt;
      if (!r.isSuccess() || !r.value()) continue;
      const QuelvoAWGParams& got = *r.value();
      const bool matches = sameNumbers(got, sent);
      if (matches && !got.quelvoAwgApplying && got.quelvoAwgActive != false) co_return got;
      if (got.quelvoAwgApplying) applyingSeen = true;
      // The backend finished without putting the set in force.
      if (matches && applyingSeen && !got.quelvoAwgApplying) co_return std::nullopt;
    }
    co_return std::nullopt;
  }

  Task<void> _save() {
    if (saving_) co_return;
    const std::optional<QuelvoAWGParams> form = _readFormValues();
    if (!form) {
      setState([&] { validationMessage_ = tr("quelvo_awg_error_invalid_number"); });
      co_return;
    }
    if (const auto code = validateQuelvoAWGParams(*form)) {
      setState([&] { validationMessage_ = tr(quelvoAWGParamsErrorLocalizationKey(*code)); });
      co_return;
    }
    const Alive alive = this->alive();
    setState([&] {
      saving_ = true;
      saveMessage_.reset();
      validationMessage_.reset();
      applyPhase_.reset();
    });
    Task<DataOrFailure<QuelvoAWGParams>> writing =
        widget().args.writer ? widget().args.writer(serviceId_, *form)
                             : ProtocolPortsApi::updateQuelvoAWGParams(serviceId_, *form);
    const DataOrFailure<QuelvoAWGParams> written = co_await writing;
    if (!alive) co_return;
    if (!written.isSuccess() || !written.value()) {
      setState([&] {
        saving_ = false;
        saveMessage_ = written.message() ? written.message()->display() : tr("unexpected_error");
      });
      co_return;
    }
    setState([&] { applyPhase_ = ApplyPhase::applying; });
    Task<std::optional<QuelvoAWGParams>> confirming = _confirmApplied(*form);
    const std::optional<QuelvoAWGParams> confirmed = co_await confirming;
    if (!alive) co_return;
    if (confirmed) {
      setState([&] {
        saving_ = false;
        current_ = *confirmed;
        _fillControllers(*confirmed);
        saveMessage_.reset();
        applyPhase_ = ApplyPhase::applied;
      });
      const auto& reconnect = widget().args.reconnect;
      if (reconnect) {
        spawn(reconnect(serviceId_), "awg reconnect");
      } else {
        spawn(MyVPN::reconnectIfActive(serviceId_), "awg reconnect");
      }
      co_return;
    }
    setState([&] {
      saving_ = false;
      applyPhase_.reset();
      saveMessage_ = tr("quelvo_awg_verify_timeout");
    });
  }

  std::string serviceId_;
  bool loading_ = true;
  std::optional<QuelvoAWGParams> current_;
  std::optional<std::string> loadMessage_;
  bool saving_ = false;
  std::optional<std::string> saveMessage_;
  std::optional<std::string> validationMessage_;
  std::optional<ApplyPhase> applyPhase_;
  std::map<std::string, std::unique_ptr<TextEditingController>> controllers_;
};

}  // namespace

const std::vector<AWGPreset>& awgPresets() {
  static const std::vector<AWGPreset> presets{
      // The S values stay at their defaults in every preset.
      {"default",
       "quelvo_awg_preset_default",
       {.jc = 5, .jmin = 10, .jmax = 50, .h1 = 1, .h2 = 2, .h3 = 3, .h4 = 4}},
      {"medium",
       "quelvo_awg_preset_medium",
       {.jc = 8, .jmin = 20, .jmax = 100, .h1 = 10, .h2 = 20, .h3 = 30, .h4 = 40}},
      {"hard",
       "quelvo_awg_preset_hard",
       {.jc = 12, .jmin = 50, .jmax = 250, .h1 = 1000, .h2 = 2000, .h3 = 3000, .h4 = 4000}},
  };
  return presets;
}

Widget MakeQuelvoAWGParamsSection(QuelvoAWGParamsSectionArgs args) {
  return make<QuelvoAWGParamsSection>(std::move(args));
}

}  // namespace quelvo
