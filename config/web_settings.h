// The web view: TRACKWEBPORT (unset: no web view), TRACKWEBADDRESS (the
// address it listens on, 127.0.0.1 unless given) and TRACKWEBTOKEN (what a
// browser must show when the address is beyond loopback).
#pragma once

#include <string>
#include <vector>

namespace ltr {

struct WebSettings {
  int port = 0;  // 0: off
  std::string address = "127.0.0.1";
  std::string token;
  // Values that mean nothing here, said when the web view starts.
  std::vector<std::string> notices;
};

// TRACKWEBPORT: 1 to 65535; anything else leaves the web view off and says so.
WebSettings readWebSettingsFrom(const char* port, const char* address, const char* token);

}  // namespace ltr
