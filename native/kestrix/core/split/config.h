#pragma once
// The account's location split configuration in the command-line client's reduced form:
// configuration "revision", "entry_service_id", "presets", "rules", "others"; preset "names",
// "id", "name", "countries", "networks", "domains"; rule "preset_id", "destination".
// Read leniently (from the backend) the records keep the keys they do not know and write them
// back unchanged, so a command that changes one field never wipes the others; read strictly
// (a file to apply) unknown keys are refused.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrix::core::split {

using Json = nlohmann::ordered_json;

struct Preset {
  std::map<std::string, std::string> Names;
  std::string ID;
  std::string Name;
  std::vector<std::string> Countries;
  std::vector<std::string> Networks;
  std::vector<std::string> Domains;
  Json Extra = Json::object();  // keys this form does not know, as read
};

struct Rule {
  std::string PresetID;
  std::string Destination;
  Json Extra = Json::object();
};

struct Config {
  std::int64_t Revision = 0;
  std::string EntryServiceID;
  std::vector<Preset> Presets;
  std::vector<Rule> Rules;
  std::string Others;
  Json Extra = Json::object();
};

enum class UnknownKeys { Keep, Refuse };

// A value of the wrong type, or (when refused) an unknown key.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws DecodeError.
Config Decode(const Json& j, UnknownKeys unknown);
// Known keys in their order, then the kept unknown keys in the order they were read.
Json Encode(const Config& c);

}  // namespace kestrix::core::split
