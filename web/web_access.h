// Who may look: the token a browser gives beyond loopback, compared in
// constant time, the session cookie a first visit with it earns, and the
// rate each client address may ask at.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace ltr {

// 127.0.0.0/8, ::1, "localhost": nobody else can reach it.
bool isLoopbackAddress(std::string_view address);

// Equal texts, in a time that depends on their lengths only.
bool sameSecret(std::string_view given, std::string_view secret);

// The value of cookie `name` in a Cookie header, or empty.
std::string cookieValue(std::string_view header, std::string_view name);

// The token of an "Authorization: Bearer TOKEN" header, or empty.
std::string bearerToken(std::string_view header);

// 32 random bytes as hex, from the kernel; empty if it gives none.
std::string randomSecret();

// A bucket of `burst` requests per address, refilled at `perSecond`; the
// addresses it remembers are bounded (the one heard from longest ago goes first).
class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimit(double perSecond, double burst, std::size_t addresses = 1024)
      : perSecond_(perSecond), burst_(burst), addresses_(addresses) {}
  bool allow(const std::string& address, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  double perSecond_;
  double burst_;
  std::size_t addresses_;
  std::map<std::string, Bucket> buckets_;
};

}  // namespace ltr
