#include "config/web_settings.h"

#include <cctype>

namespace ltr {

WebSettings readWebSettingsFrom(const char* port, const char* address, const char* token) {
  WebSettings w;
  if (address != nullptr && *address != '\0') w.address = address;
  if (token != nullptr) w.token = token;
  if (port == nullptr || *port == '\0') return w;
  long n = 0;
  const char* p = port;
  for (; *p != '\0' && std::isdigit(static_cast<unsigned char>(*p)) && n <= 65535; ++p) n = n * 10 + (*p - '0');
  if (*p != '\0' || n < 1 || n > 65535) {
    w.notices.push_back(std::string("TRACKWEBPORT=") + port + ": expected a port from 1 to 65535; no web view");
    return w;
  }
  w.port = static_cast<int>(n);
  return w;
}

}  // namespace ltr
