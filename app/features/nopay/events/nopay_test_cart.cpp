/*
 * Converts test carts to and from JSON, binds them to an account, and forwards checkout events to
 * an installed sink. signature() builds on toJson(), so a field added there also changes which
 * carts count as equal by signature. Reading insists on the trial id and the exit country and
 * falls back to defaults when other fields are missing. The bridge keeps its sink and two choice
 * flags in function-level statics, shared by the whole process.
 */
#include "features/nopay/events/nopay_test_cart.h"

#include <charconv>
#include <exception>

#include "foundation/log.h"

namespace quelvo {

namespace {

constexpr Logger kNopayCartLog("nopay");

NopayOrderedJson nopayCartPlace(const NopayPlace& p) {
  NopayOrderedJson out = NopayOrderedJson::object();
  nopayWritePlace(p, out);
  return out;
}

NopayPlace nopayCartReadPlace(const NopayJson& map) {
  NopayPlace p;
  nopayReadPlace(p, map);
  return p;
}

// The first n characters (UTF-8 code points), never cutting one.
std::string nopayCartClip(const std::string& text, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes of the form 10xxxxxx continue a character, so only the others are counted. For "éab"
    // and n = 2, é counts at byte 0 and a at byte 2; b at byte 3 finds the count full, so the
    // first 3 bytes are returned.
    if ((c & 0xC0) != 0x80) {
      if (count == n) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

}  // namespace

NopayOrderedJson NopayTestCart::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["trial_id"] = trialId;
  out["saved_at_ms"] = savedAtMs;
  out["exit"] = nopayCartPlace(exit);
  if (entry) out["entry"] = nopayCartPlace(*entry);
  out["pair"] = pair;
  if (direct) out["direct"] = direct->toJson();
  if (carryover) out["carryover"] = carryover->toJson();
  out["tab"] = tab;
  out["account"] = account;
  return out;
}

std::optional<NopayTestCart> NopayTestCart::fromJson(const NopayJson& value) {
  try {
    if (!value.is_object()) return std::nullopt;
    NopayTestCart c;
    const auto trial = nopayTruncated(nopayMember(value, "trial_id"));
    if (!trial) return std::nullopt;
    c.trialId = *trial;
    c.savedAtMs = nopayTruncated(nopayMember(value, "saved_at_ms")).value_or(0);
    const NopayJson& exit = nopayMember(value, "exit");
    if (!exit.is_object()) return std::nullopt;
    c.exit = nopayCartReadPlace(exit);
    if (c.exit.country.empty()) return std::nullopt;
    if (const NopayJson& e = nopayMember(value, "entry"); e.is_object()) {
      c.entry = nopayCartReadPlace(e);
    }
    const NopayJson& pair = nopayMember(value, "pair");
    // Only a JSON true counts; a missing value, 1 or "true" gives false.
    c.pair = pair.is_boolean() && pair.get<bool>();
    if (const NopayJson& d = nopayMember(value, "direct"); d.is_object()) {
      c.direct = CarryoverDirect::fromJson(d);
    }
    if (const NopayJson& k = nopayMember(value, "carryover"); k.is_object()) {
      c.carryover = Carryover::fromJson(k);
    }
    // An unknown or missing tab becomes "personal", so a cart read here holds one of the two
    // values.
    c.tab = jString(value, "tab") == "shared" ? "shared" : "personal";
    c.account = jString(value, "account").value_or("");
    return c;
  } catch (const std::exception& e) {
    kNopayCartLog.debug("test cart not read: {}", e.what());
    return std::nullopt;
  }
}

std::string NopayTestCart::signature() const {
  NopayOrderedJson j = toJson();
  j["saved_at_ms"] = 0;
  return j.dump();
}

bool NopayTestCart::belongsTo(std::string_view accountKey) const {
  // An unbound cart belongs to every account, even to an empty key; a bound one needs an exact
  // match.
  return account.empty() || account == accountKey;
}

NopayTestCart NopayTestCart::boundTo(std::string_view accountKey) const {
  if (!account.empty() || accountKey.empty()) return *this;
  NopayTestCart bound = *this;
  bound.account = std::string(accountKey);
  return bound;
}

std::optional<NopayCheckoutBridge::Sink>& NopayCheckoutBridge::sink() {
  static std::optional<Sink> installed;
  return installed;
}

bool& NopayCheckoutBridge::trialChosen() {
  static bool chosen = false;
  return chosen;
}

bool& NopayCheckoutBridge::oneTimeChosen() {
  static bool chosen = false;
  return chosen;
}

void NopayCheckoutBridge::observe(std::string_view name, const NopayJson& props) {
  auto& s = sink();
  // Either layer can be empty: no sink installed, or an installed std::function without a target,
  // which would throw when called. The choice flags then keep their earlier values as well.
  if (!s || !*s) return;
  try {
    if (name == "checkout_attempt_started") {
      const NopayJson& trial = nopayMember(props, "trial");
      const NopayJson& subscribe = nopayMember(props, "subscribe");
      trialChosen() = trial.is_boolean() && trial.get<bool>();
      // One-time needs an explicit false in "subscribe"; a missing value does not count as one.
      // Both flags are set before the sink runs, so it can read the choices of this attempt.
      oneTimeChosen() = subscribe.is_boolean() && !subscribe.get<bool>();
      std::optional<std::string> method;
      const NopayJson& m = nopayMember(props, "method");
      if (m.is_string() && !m.get_ref<const std::string&>().empty()) {
        method = nopayCartClip(m.get<std::string>(), 24);
      }
      (*s)("method_selected", method, std::nullopt);
    } else if (name == "checkout_attempt_order_created") {
      std::optional<int64_t> invoice;
      const NopayJson& id = nopayMember(props, "invoice_id");
      if (id.is_number_integer()) {
        invoice = id.get<int64_t>();
      } else if (id.is_string()) {
        const auto& text = id.get_ref<const std::string&>();
        int64_t n = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The whole text must be a number: "42" gives 42, while "42a", an empty text or a value
        // beyond 64 bits gives none.
        if (ec == std::errc() && ptr == text.data() + text.size()) invoice = n;
      }
      const NopayJson& ok = nopayMember(props, "ok");
      // A missing "ok" counts as success; only an explicit false holds the step back.
      const bool failed = ok.is_boolean() && !ok.get<bool>();
      if (!failed && invoice && *invoice > 0) (*s)("order_created", std::nullopt, invoice);
    }
  } catch (const std::exception& e) {
    kNopayCartLog.debug("checkout step not forwarded: {}", e.what());
  }
}

}  // namespace quelvo
