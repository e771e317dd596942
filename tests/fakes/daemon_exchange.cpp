/*
 * Builds the scripted answers as plain values; nothing is sent or timed here. Each factory starts
 * from an empty DaemonAnswer and sets the fields its kind needs, and the chaining methods change
 * that answer in place and return it, so calls can be strung together.
 */
#include "fakes/daemon_exchange.h"

namespace quelvo::fakes {

std::string DaemonRequest::idText() const {
  if (id.is_string()) return id.get<std::string>();
  if (id.is_number()) return id.dump();
  return {};
}

DaemonAnswer DaemonAnswer::ok() {
  DaemonAnswer a;
  a.reply = nlohmann::json{{"ok", true}};
  return a;
}

DaemonAnswer DaemonAnswer::ok(nlohmann::json data) {
  DaemonAnswer a;
  a.reply = nlohmann::json{{"ok", true}, {"data", std::move(data)}};
  return a;
}

DaemonAnswer DaemonAnswer::error(nlohmann::json code, nlohmann::json message) {
  DaemonAnswer a;
  a.reply = nlohmann::json{{"ok", false},
                           {"error", {{"code", std::move(code)}, {"message", std::move(message)}}}};
  return a;
}

DaemonAnswer DaemonAnswer::raw(nlohmann::json reply) {
  DaemonAnswer a;
  a.reply = std::move(reply);
  return a;
}

DaemonAnswer DaemonAnswer::garbageLine(std::string text) {
  DaemonAnswer a;
  a.rawReply = std::move(text);
  return a;
}

DaemonAnswer DaemonAnswer::silence() { return {}; }

DaemonAnswer DaemonAnswer::closeEarly() {
  DaemonAnswer a;
  a.close = true;
  return a;
}

DaemonAnswer DaemonAnswer::later(std::chrono::milliseconds wait,
                                 std::function<DaemonAnswer(FakeDaemon&)> fn) {
  DaemonAnswer a;
  a.delay = wait;
  a.then = std::move(fn);
  return a;
}

// dump() without an indent puts the event on a single line, as a line-based stream needs.
DaemonAnswer& DaemonAnswer::event(const nlohmann::json& eventLine) {
  before.push_back(eventLine.dump());
  return *this;
}

DaemonAnswer& DaemonAnswer::garbage(std::string text) {
  before.push_back(std::move(text));
  return *this;
}

// Overwrites the wait that later() set; the waits are not added up.
DaemonAnswer& DaemonAnswer::after(std::chrono::milliseconds wait) {
  delay = wait;
  return *this;
}

DaemonAnswer& DaemonAnswer::thenClose() {
  close = true;
  return *this;
}

DaemonAnswer& DaemonAnswer::keepSubscribed() {
  subscribe = true;
  return *this;
}

}  // namespace quelvo::fakes
