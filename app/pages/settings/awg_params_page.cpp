#include "pages/settings/awg_params_page.h"

#include "localization/translations.h"
#include "pages/settings/awg_params_section.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/back_bar_page.h"
#include "widgets/back_title_bar.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/others/primary_background.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

class QuelvoAWGParamsPageState;

class QuelvoAWGParamsPage : public StatefulOf<QuelvoAWGParamsPage, QuelvoAWGParamsPageState> {
 public:
  explicit QuelvoAWGParamsPage(QuelvoAWGParamsSectionArgs args) : args(std::move(args)) {}
  QuelvoAWGParamsSectionArgs args;
  std::string typeName() const override { return "QuelvoAWGParamsPage"; }
};

constexpr double kEdge = 20;
constexpr double kContentTop = 60;

class QuelvoAWGParamsPageState : public State<QuelvoAWGParamsPage> {
 public:
  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    Widget bar = BackTitleBar(*at, tr("quelvo_awg_params_title"), Key("quelvo-awg-back"));
    Widget body =
        ScrollView({.key = Key("quelvo-awg-scroll"),
                    .padding = EdgeInsets{.left = kEdge,
                                          .top = mediaOf(context).padding.top + kContentTop + kEdge,
                                          .right = kEdge,
                                          .bottom = kEdge},
                    .child = MakeQuelvoAWGParamsSection(widget().args)});
    return PrimaryBackground(UnfocusingBarStack(*at, body, bar), BgType::simple,
                             Key("quelvo-awg-page"));
  }
};

}  // namespace

Widget MakeQuelvoAWGParamsPage(QuelvoAWGParamsSectionArgs args) {
  return make<QuelvoAWGParamsPage>(std::move(args));
}

Task<void> openQuelvoAWGParamsPage(BuildContext& context, std::string serviceId) {
  const QuelvoAWGParamsSectionArgs args{.serviceId = std::move(serviceId)};
  Task<std::any> pushing = pages().open(context, kQuelvoAWGParamsPageRoute, args);
  co_await pushing;
}

}  // namespace quelvo
