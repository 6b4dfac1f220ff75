#include "events/mqtt_sink.h"

#include <mosquitto.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "capture/platform_notice.h"
#include "console/write_failure.h"

namespace ltr {

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr auto kRetryMin = std::chrono::seconds(1);
constexpr auto kRetryMax = std::chrono::seconds(4);
constexpr int kIdleWaitMs = 10;

void initialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

MqttSink::MqttSink(MqttTarget target, std::size_t bound, std::chrono::milliseconds closeLimit)
    : target_(std::move(target)), closeLimit_(closeLimit), queue_(bound) {
  initialiseLibrary();
  mosq_ = mosquitto_new(nullptr, true, this);
  if (mosq_ == nullptr) {
    platformNotice("TRACKMQTT: cannot make an MQTT client; no events are published");
    return;
  }
  mosquitto_connect_callback_set(mosq_, &MqttSink::onConnect);
  mosquitto_disconnect_callback_set(mosq_, &MqttSink::onDisconnect);
  mosquitto_publish_callback_set(mosq_, &MqttSink::onPublish);
  mosquitto_max_inflight_messages_set(mosq_, kLibraryInFlight);
  thread_ = std::thread([this] { handOver(); });
}

MqttSink::~MqttSink() { close(); }

void MqttSink::onConnect(mosquitto*, void* self, int rc) {
  auto* s = static_cast<MqttSink*>(self);
  if (rc != 0) return;  // refused: the connection closes and is tried again later
  std::uint64_t dropped = 0;
  {
    std::lock_guard<std::mutex> g(s->lock_);
    s->connected_ = true;
    dropped = s->queue_.dropped() - s->reportedDrops_;
    s->reportedDrops_ = s->queue_.dropped();
  }
  const bool again = s->everConnected_.exchange(true);
  std::string note = "TRACKMQTT: " + std::string(again ? "connected again to " : "connected to ") + s->target_.describe();
  if (dropped > 0) note += "; " + std::to_string(dropped) + " events were dropped meanwhile";
  platformNotice(note);
  s->wake_.notify_all();
}

void MqttSink::onDisconnect(mosquitto*, void* self, int rc) {
  auto* s = static_cast<MqttSink*>(self);
  const bool was = s->connected_.exchange(false);
  if (rc != 0 && was)
    platformNotice("TRACKMQTT: lost the broker at " + s->target_.describe() + "; events queue (at most " +
                   std::to_string(s->queue_.bound()) + "), then the oldest are dropped");
  s->wake_.notify_all();
}

// Acknowledged (QoS 1) or written (QoS 0). A QoS 0 event may be written
// inside mosquitto_publish, before the caller has its id.
void MqttSink::onPublish(mosquitto*, void* self, int mid) {
  auto* s = static_cast<MqttSink*>(self);
  {
    std::lock_guard<std::mutex> g(s->lock_);
    const auto it = s->handed_.find(mid);
    if (it == s->handed_.end()) {
      s->settledEarly_.push_back(mid);
      return;
    }
    s->settle(it->second, true);
    s->handed_.erase(it);
  }
  s->wake_.notify_all();
}

void MqttSink::settle(int qos, bool arrived) {
  if (qos > 0)
    ++(arrived ? account_.callsDelivered : account_.callsLost);
  else
    ++(arrived ? account_.othersSent : account_.othersLost);
  if (arrived) ++delivered_;
}

// The library throws away the QoS 0 packets a lost connection left
// unwritten when it connects again; its QoS 1 messages it keeps.
void MqttSink::forgetUnwritten() {
  for (auto it = handed_.begin(); it != handed_.end();) {
    if (it->second == 0) {
      settle(0, false);
      it = handed_.erase(it);
    } else {
      ++it;
    }
  }
}

MqttSink::Account MqttSink::account() const {
  std::lock_guard<std::mutex> g(lock_);
  Account a = account_;
  a.waiting = queue_.size() + handed_.size();
  return a;
}

void MqttSink::write(const PublishedEvent& e) {
  if (mosq_ == nullptr) return;
  bool firstDrop = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (closed_) return;
    const std::optional<Item> dropped =
        queue_.push({target_.prefix + "/" + site_ + "/" + e.topic, e.line, e.mustArrive ? 1 : 0});
    if (dropped) settle(dropped->qos, false);
    firstDrop = dropped && queue_.dropped() == reportedDrops_ + 1;
  }
  if (firstDrop)
    platformNotice("TRACKMQTT: " + std::to_string(queue_.bound()) +
                   " events are waiting for the broker; the oldest are being dropped");
  wake_.notify_one();
}

void MqttSink::setSite(const std::string& site) {
  std::lock_guard<std::mutex> g(lock_);
  site_ = site.empty() ? "unknown" : site;
}

std::uint64_t MqttSink::dropped() const {
  std::lock_guard<std::mutex> g(lock_);
  return queue_.dropped();
}

// The client's one thread: connects and reconnects, hands queued events to
// the library (which writes them at once) and reads the broker's answers.
void MqttSink::handOver() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point nextAttempt{}, deadline{};
  auto retryDelay = kRetryMin;
  bool attempted = false, saidAbsent = false;
  std::unique_lock<std::mutex> lk(lock_);
  for (;;) {
    const auto now = Clock::now();
    if (stopping_ && deadline == Clock::time_point{}) {
      // The broker's last chance: tried at once and then every second.
      deadline = now + closeLimit_;
      retryDelay = kRetryMin;
      nextAttempt = std::min(nextAttempt, now);
    }
    if (stopping_ && ((queue_.empty() && handed_.empty()) || now >= deadline)) break;

    if (!connected_ && mosquitto_socket(mosq_) < 0) {
      if (now < nextAttempt) {
        wake_.wait_until(lk, stopping_ ? std::min(nextAttempt, deadline) : nextAttempt);
        continue;
      }
      forgetUnwritten();
      lk.unlock();
      const int rc = attempted ? mosquitto_reconnect_async(mosq_)
                               : mosquitto_connect_async(mosq_, target_.host.c_str(), target_.port, kKeepAliveSeconds);
      lk.lock();
      attempted = true;
      nextAttempt = Clock::now() + retryDelay;
      if (!stopping_) retryDelay = std::min(retryDelay * 2, kRetryMax);
      if (rc != MOSQ_ERR_SUCCESS && !saidAbsent && !everConnected_) {
        saidAbsent = true;
        platformNotice("TRACKMQTT: broker " + target_.describe() + ": " + mosquitto_strerror(rc) +
                       "; events queue (at most " + std::to_string(queue_.bound()) + ") while it is tried again");
      }
      continue;
    }
    if (connected_) retryDelay = kRetryMin;

    int handed = 0;
    while (connected_ && handed_.size() < static_cast<std::size_t>(kWindow) && !queue_.empty() && handed < kWindow) {
      Item item = *queue_.pop();
      lk.unlock();
      int mid = 0;
      const int rc = mosquitto_publish(mosq_, &mid, item.topic.c_str(), static_cast<int>(item.payload.size()),
                                       item.payload.data(), item.qos, false);
      lk.lock();
      ++handed;
      const bool early = std::find(settledEarly_.begin(), settledEarly_.end(), mid) != settledEarly_.end();
      settledEarly_.clear();
      if (early) {
        settle(item.qos, true);
        continue;
      }
      if (rc != MOSQ_ERR_SUCCESS) {
        // Not taken (the connection is going): it waits again, first.
        const int qos = item.qos;
        if (!queue_.pushFront(std::move(item))) settle(qos, false);
        break;
      }
      handed_.emplace(mid, item.qos);
    }
    // Idle: wait in the library for the broker's answers, briefly, so that
    // new events are not kept waiting long.
    const bool busy = handed > 0 && !queue_.empty();
    lk.unlock();
    const int rc = mosquitto_loop(mosq_, busy ? 0 : kIdleWaitMs, 1);
    lk.lock();
    settledEarly_.clear();  // an id never handed over here: nothing to settle
    if (rc != MOSQ_ERR_SUCCESS && mosquitto_socket(mosq_) >= 0 && !connected_ && Clock::now() >= nextAttempt) {
      // A connection that never completed: start again.
      lk.unlock();
      mosquitto_disconnect(mosq_);
      lk.lock();
    }
    if (rc != MOSQ_ERR_SUCCESS) {
      connected_ = false;
      if (nextAttempt < Clock::now()) nextAttempt = Clock::now() + retryDelay;
    }
  }
  lk.unlock();
  if (connected_) {
    mosquitto_disconnect(mosq_);
    mosquitto_loop(mosq_, 0, 1);
  }
}

void MqttSink::close() {
  if (mosq_ == nullptr) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (closed_) return;
    closed_ = true;
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  mosquitto_destroy(mosq_);
  mosq_ = nullptr;
  {
    std::lock_guard<std::mutex> g(lock_);
    while (auto item = queue_.pop()) settle(item->qos, false);
    for (const auto& [mid, qos] : handed_) settle(qos, false);
    handed_.clear();
  }
  reportLoss();
}

// Once, at the end, as the other outputs that lost data are: on the screen
// and once the terminal is back, and the run ends with exit code 1.
void MqttSink::reportLoss() {
  const Account a = account();
  if (a.callsLost == 0 && a.othersLost == 0) return;
  std::string text;
  if (a.callsLost > 0)
    text = std::to_string(a.callsLost) + " of " + std::to_string(a.callsLost + a.callsDelivered) +
           " call events not delivered to " + target_.describe();
  if (a.othersLost > 0)
    text += (text.empty() ? "" : "; ") + std::to_string(a.othersLost) + " of " +
            std::to_string(a.othersLost + a.othersSent) + " other events not sent to " + target_.describe();
  noteWriteFailure("TRACKMQTT", text);
}

}  // namespace ltr
