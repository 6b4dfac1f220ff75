// The read-only web view both programs serve: one page, its script and
// style, the board as a snapshot and as Server-Sent Events, the call
// history and the recordings. It runs on its own threads; the main loop
// only hands it event lines through the sink.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "config/web_settings.h"
#include "events/event.h"

namespace ltr {

// Where the history and the recordings come from; empty: not shown.
struct WebSources {
  std::string callLogPath;
  std::string recordingsFolder;
};

// The call log and the recordings folder the settings name.
WebSources webSources(const Settings& settings);

class WebView {
 public:
  // Null when TRACKWEBPORT is unset, or (with a notice) when the view
  // cannot listen or would be reachable beyond loopback without a token.
  static std::unique_ptr<WebView> start(const WebSettings& settings, const std::string& program,
                                        const WebSources& sources);
  virtual ~WebView() = default;

  // Feeds the board from the hub, on the main loop. The sink may outlive
  // the view: after stop() it drops what it is given.
  virtual std::unique_ptr<EventSink> sink() = 0;
  // Main loop, after the site's event: the channels its files name, with
  // their frequencies, for the channel table before they are heard. Needs
  // the sink, and the hub that holds it, alive.
  virtual void siteChannels(const std::vector<std::pair<int, std::string>>& channels) = 0;
  virtual int port() const = 0;
  // Ends every stream and the server's threads; waits for them.
  virtual void stop() = 0;
};

}  // namespace ltr
