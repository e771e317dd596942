// OskelController's reads beside the conversation: the account's checkout facts (cached only
// while resolved and current) and the history export, page by page within its limits.
#include <set>

#include "features/oskel/oskel_controller.h"
#include "foundation/json_util.h"
#include "foundation/log.h"

namespace quelvo {
namespace {

// A missing member becomes null, so every exported row and action has the same set of keys.
nlohmann::ordered_json oskelExportValue(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nlohmann::ordered_json() : nlohmann::ordered_json(*it);
}

// One export row, or none for an element that is no message.
std::optional<nlohmann::ordered_json> oskelExportRow(const nlohmann::json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto role = element.find("role");
  const auto text = element.find("text");
  // Elements with another role, or without a text string, are left out; they do not fail the
  // export.
  if (role == element.end() || !(*role == "user" || *role == "assistant")) return std::nullopt;
  if (text == element.end() || !text->is_string()) return std::nullopt;
  nlohmann::ordered_json row = nlohmann::ordered_json::object();
  row["id"] = oskelExportValue(element, "id");
  row["role"] = *role;
  row["text"] = *text;
  row["created_at"] = oskelExportValue(element, "created_at");
  row["actions"] = nlohmann::ordered_json::array();
  const auto actions = element.find("actions");
  if (actions != element.end() && actions->is_array()) {
    for (const auto& action : *actions) {
      if (!action.is_object()) continue;
      nlohmann::ordered_json out = nlohmann::ordered_json::object();
      for (const char* key : {"action_id", "kind", "title", "status"}) {
        out[key] = oskelExportValue(action, key);
      }
      row["actions"].push_back(std::move(out));
    }
  }
  return row;
}

}  // namespace

// Answers from the cached context, else joins a running read, else starts one. A caller with its
// own isCurrent does not join, because a running read is bound to the guard of whoever started it
// and may end empty for a reason that is not the caller's.
Task<std::optional<OskelCheckoutContext>> OskelController::resolveCheckout(
    std::optional<AccountRequestScope> accountScope, OwnerTest isCurrent) {
  const AccountRequestScope scope =
      accountScope ? *accountScope : MyAPI::captureAccountRequestScope();
  const Alive living = alive();
  const int64_t generation = _generation;
  const std::function<bool()> current = [living, this, generation, scope, isCurrent] {
    // living comes first, as the members may be gone once it is false. An isCurrent that gives no
    // answer counts as holding.
    return living && _generation == generation && scope.isCurrentNativeSession() &&
           (!isCurrent || isCurrent().value_or(true));
  };
  if (!current()) co_return std::nullopt;
  // Facts read under an earlier session must not answer for this one, so the cache and the running
  // read are dropped together.
  if (_checkoutScope && !_checkoutScope->isCurrentNativeSession()) {
    checkoutContext.reset();
    _checkoutRead.reset();
    _checkoutScope.reset();
  }
  if (checkoutContext) co_return checkoutContext;
  if (_checkoutRead && !isCurrent) {
    // Copied before the wait, because the read clears _checkoutRead as it ends.
    auto shared = _checkoutRead->task;
    auto context = co_await shared;
    co_return current() ? context : std::nullopt;
  }
  _checkoutScope = scope;
  // Lets a finishing read clear only its own entry; a newer read may have taken the place
  // meanwhile.
  const uint64_t id = ++_checkoutReads;
  auto reading = _checkoutReadTask(id, scope, current);
  // A read that ended at once has nothing left to share.
  if (!reading.done()) _checkoutRead = CheckoutRead{id, reading};
  co_return co_await reading;
}

Task<std::optional<OskelCheckoutContext>> OskelController::_checkoutReadTask(
    uint64_t id, AccountRequestScope scope, std::function<bool()> current) {
  const Alive living = alive();
  std::optional<OskelCheckoutContext> context;
  if (_readCheckoutContext) {
    try {
      auto read = _readCheckoutContext(scope, current);
      context = co_await read;
    } catch (const std::exception& e) {
      Logger("Oskel").warn("checkout facts not read: {}", e.what());
      context.reset();
    }
  }
  // The controller may have gone during the wait, so this stands before any member is touched.
  if (!living) co_return std::nullopt;
  if (_checkoutRead && _checkoutRead->id == id) _checkoutRead.reset();
  if (!current()) co_return std::nullopt;
  // An unresolved context is returned but not cached, so the next call reads again.
  if (context && context->resolved) {
    checkoutContext = context;
    notifyListeners();
  }
  co_return context;
}

// Does not set busy, so other operations may run between pages; a reset or an account change ends
// the export with "oskel_sign_in".
Task<std::string> OskelController::exportHistory() {
  if (!canExportHistory || busy) throw OskelFormatError("oskel_unavailable");
  const Owner owner = _capture();
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  std::set<std::string> cursors;
  std::optional<std::string> cursor;
  size_t compactBytes = 0;
  while (true) {
    std::string path = "history/export";
    if (cursor) path += "?before=" + oskelQueryComponent(*cursor);
    auto fetch = _request(owner, path);
    const nlohmann::json page = co_await fetch;
    if (!owner.holds()) throw OskelFormatError("oskel_sign_in");
    const nlohmann::json* list = jsonMember(page, "messages");
    if (!list || !list->is_array()) throw OskelFormatError("oskel_unavailable");
    for (const auto& element : *list) {
      auto row = oskelExportRow(element);
      if (!row) continue;
      // The indented document is never smaller than its rows written compactly.
      compactBytes += row->dump().size();
      // Stops an oversized export while pages are still arriving. Indentation and the outer object
      // are not counted here, so the finished text is measured once more at the end.
      if (compactBytes > kOskelLargestExportBytes) throw OskelFormatError("oskel_unavailable");
      rows.push_back(std::move(*row));
    }
    const nlohmann::json* next = jsonMember(page, "next_cursor");
    // A missing, non-string or empty cursor marks the last page.
    if (!next || !next->is_string() || next->get_ref<const std::string&>().empty()) break;
    const std::string value = next->get<std::string>();
    // A cursor seen before would go round for ever. Up to 2000 different ones are accepted, which
    // with the first page makes 2001 pages at most.
    if (!cursors.insert(value).second || cursors.size() > kOskelMostExportCursors) {
      throw OskelFormatError("oskel_unavailable");
    }
    cursor = value;
  }
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  document["schema"] = 1;
  document["messages"] = std::move(rows);
  std::string text = document.dump(2);
  if (text.size() > kOskelLargestExportBytes) throw OskelFormatError("oskel_unavailable");
  co_return text;
}

}  // namespace quelvo
