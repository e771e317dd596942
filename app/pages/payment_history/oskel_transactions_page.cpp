/*
 * Loads the payment history once when the page opens and shows a spinner, a line of text or the
 * list. initState captures the account scope and spawns _load, which puts its answer into
 * transactions through setState, and _body picks what to draw from that one field. An answer that
 * comes after a change of account is turned into a failure first, so it is drawn like any other
 * failed request.
 */
#include "pages/payment_history/oskel_transactions_page.h"

#include <memory>

#include "features/oskel/oskel_colors.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/my_api/transactions_api.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/back_title_bar.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

Widget transactionsCentred(const std::string& key, const std::string& text) {
  return Center(Padding(EdgeInsets::all(24), Text(text, {.key = Key(key),
                                                         .style = {.size = 15, .color = kOskelSoft},
                                                         .align = TextAlign::center})));
}

// The index serves the keys alone, so that the first row's title is found as transactions-title-0.
Widget transactionsRow(const Transaction& t, size_t index) {
  const std::string title = oskelTransactionTitle(t);
  const std::string subtitle = oskelTransactionSubtitle(t);
  // The row is read by its own label alone: its texts would say the same again.
  return Semantics(
      {.label = title + ", " + subtitle,
       .merge = true,
       .child = ExcludeSemantics(Padding(
           EdgeInsets::symmetric(16, 12),
           Column(
               {Text(title,
                     {.key = Key("transactions-title-" + std::to_string(index)),
                      .style = {.size = 16, .weight = FontWeight::bold, .color = Colors::white}}),
                Text(subtitle, {.key = Key("transactions-subtitle-" + std::to_string(index)),
                                .style = {.size = 13, .color = kOskelSoft}})},
               {.key = Key("transactions-row-" + std::to_string(index)),
                .crossAxisAlignment = CrossAxisAlignment::start,
                .mainAxisSize = MainAxisSize::min,
                .spacing = 4})))});
}

}  // namespace

// The amount is joined as it came, without rounding or local number format: 9.99 and EUR give
// "9.99 EUR".
std::string oskelTransactionTitle(const Transaction& t) { return t.amount + " " + t.currency; }

// Date, type and status are shown as the backend words them, untranslated.
std::string oskelTransactionSubtitle(const Transaction& t) {
  return t.dateAdded + "\n" + t.type + " · " + t.status;
}

std::unique_ptr<StateBase> OskelTransactionsPage::createState() const {
  return std::make_unique<_OskelTransactionsPageState>();
}

Widget MakeOskelTransactionsPage() { return make<OskelTransactionsPage>(); }

void _OskelTransactionsPageState::initState() {
  // Captured before the load is spawned, because _load dereferences it and judges the answer by
  // the account that opened the page.
  _scope = MyAPI::captureAccountRequestScope();
  spawn(_load(), "payment history");
}

Task<void> _OskelTransactionsPageState::_load() {
  const Alive alive = this->alive();
  // A copy in the coroutine itself, which does not depend on the page's own _scope during the
  // wait.
  const AccountRequestScope scope = *_scope;
  auto reading = TransactionsApi::getTransactionHistory(scope);
  DataOrFailure<std::vector<Transaction>> answer = co_await reading;
  // Has to come before setState, which may not be called on a page that has been closed and
  // destroyed.
  if (!alive) co_return;
  // The payments of an account that is no longer signed in are never shown.
  if (!scope.isCurrent())
    answer =
        DataOrFailure<std::vector<Transaction>>::failure(UserText::translated("oskel_unavailable"));
  setState([&] { transactions = std::move(answer); });
}

Widget _OskelTransactionsPageState::_body() {
  // The order of these tests matters: no answer yet, then failure, then an empty list. value() is
  // read only after isSuccess() has held.
  if (!transactions)
    return Center(SizedBox({.width = 32,
                            .height = 32,
                            .child = Spinner({.key = Key("transactions-loading"), .size = 32})}));
  // One fixed text serves all failures; the message inside the answer is not shown.
  if (!transactions->isSuccess())
    return transactionsCentred("transactions-unavailable", tr("oskel_unavailable"));
  const std::vector<Transaction>& list = *transactions->value();
  if (list.empty()) return transactionsCentred("transactions-empty", tr("oskel_no_transactions"));
  // One item per payment (its divider above it), so the list tells the payments' count and each
  // one's place; a row is built only near the view.
  auto payments = std::make_shared<const std::vector<Transaction>>(list);
  // The builder runs after _body has returned and may do so after transactions has changed, so it
  // shares ownership of a copy instead of referring to list.
  return ListView({.key = Key("transactions-list"),
                   .itemCount = static_cast<int>(payments->size()),
                   .itemBuilder = [payments](BuildContext&, int i) -> Widget {
                     const auto at = static_cast<size_t>(i);
                     Widget row = transactionsRow((*payments)[at], at);
                     // The first row has no divider above it, so three payments get two dividers
                     // and none stands at the edge of the list.
                     if (at == 0) return row;
                     return Column({Divider({.color = Color::argb(0x29FFFFFF)}), row},
                                   {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min});
                   }});
}

Widget _OskelTransactionsPageState::build(BuildContext& context) {
  BuildContext* at = &context;
  // Expanded gives the body the height left under the title bar, which a scrolling list inside a
  // Column needs as its bound.
  Widget body = Column(
      {BackTitleBar(*at, tr("oskel_prompt_payments"), Key("transactions-back")), Expanded(_body())},
      {.crossAxisAlignment = CrossAxisAlignment::stretch});
  return PrimaryBackground(std::move(body), BgType::simple, Key("transactions-page"));
}

// The route takes no arguments, since the page finds the account by itself when it starts.
void installPaymentHistoryPages(PageRegistry& pages) {
  pages.add(kPaymentHistoryRoute, [] { return MakeOskelTransactionsPage(); });
}

}  // namespace quelvo
