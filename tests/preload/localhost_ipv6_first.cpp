// Preloaded into a program under test: the name "localhost" resolves as a
// stock Debian's /etc/hosts has it, to ::1 first and then 127.0.0.1,
// whatever this machine's /etc/hosts says. Every other name resolves as
// usual. The addresses are the C library's own answers for the two numeric
// hosts, chained, so freeaddrinfo frees them as it frees any list.
#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

namespace {

using Resolver = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

Resolver next() {
  static const Resolver real = reinterpret_cast<Resolver>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real;
}

addrinfo* numeric(const char* address, int family, const char* service, const addrinfo* hints) {
  addrinfo h = hints != nullptr ? *hints : addrinfo{};
  h.ai_family = family;
  h.ai_flags |= AI_NUMERICHOST;
  addrinfo* out = nullptr;
  return next()(address, service, &h, &out) == 0 ? out : nullptr;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
  if (node == nullptr || std::strcmp(node, "localhost") != 0) return next()(node, service, hints, res);
  const int family = hints != nullptr ? hints->ai_family : AF_UNSPEC;
  addrinfo* v6 = family == AF_UNSPEC || family == AF_INET6 ? numeric("::1", AF_INET6, service, hints) : nullptr;
  addrinfo* v4 = family == AF_UNSPEC || family == AF_INET ? numeric("127.0.0.1", AF_INET, service, hints) : nullptr;
  if (v6 == nullptr) {
    *res = v4;
    return v4 != nullptr ? 0 : EAI_NONAME;
  }
  addrinfo* last = v6;
  while (last->ai_next != nullptr) last = last->ai_next;
  last->ai_next = v4;
  *res = v6;
  return 0;
}
