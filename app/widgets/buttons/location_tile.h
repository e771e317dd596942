#pragma once
// A full-width row that shows one location (mark, flag, title, split chip, details, a trailing
// icon button), and the button under the home service list that reloads the services and turns
// its icon while a reload runs.
#include <functional>
#include <optional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

struct LocationTileOptions {
  Key key;
  std::string title;
  std::optional<std::string> subtitle;  // usually the city
  std::optional<std::string> detail;    // for example a paired route's entry city
  std::optional<std::string> note;      // a short trailing note (remaining time)
  std::optional<std::string> countryCode;
  bool showSplit = false;
  std::function<void()> onPressed;
  std::optional<std::string> trailingAsset;
  std::string trailingLabel;  // the trailing button's accessible name
  std::function<void()> onTrailingPressed;
  double minHeight = 55;
};
class LocationTileWidget : public StatelessWidget {
 public:
  LocationTileOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "LocationTile"; }
};
Widget LocationTile(LocationTileOptions options);

// The details line: empty main and note for none; split keeps the note whole beside a main text
// that gives way (only with a detail), else one line cut at its end.
struct LocationTileDetails {
  std::string main, note;
  bool split = false;
  bool shown() const { return !main.empty() || !note.empty(); }
  // The one-line form.
  std::string line() const;
  bool operator==(const LocationTileDetails&) const = default;
};
LocationTileDetails locationTileDetails(const std::optional<std::string>& subtitle,
                                        const std::optional<std::string>& detail,
                                        const std::optional<std::string>& note);

struct ServerListReloadButtonOptions {
  Key key;
  bool loading = false;
  std::optional<std::string> label;  // none: "reload"
  std::function<void()> onPressed;
  double height = 55;
};
class ServerListReloadButton : public StatefulWidget {
 public:
  explicit ServerListReloadButton(ServerListReloadButtonOptions o) : o(std::move(o)) {}
  ServerListReloadButtonOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "ServerListReloadButton"; }
};
Widget MakeServerListReloadButton(ServerListReloadButtonOptions options);

// 210 (260 with a label) scaled by the text scale, held between 210 and the screen width less 32.
double serverListReloadWidth(bool labelled, double textScale, double screenWidth);

}  // namespace quelvo
