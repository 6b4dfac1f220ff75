#include "events/mqtt_sink.h"

#include <mosquitto.h>

#include <algorithm>
#include <mutex>

#include "capture/platform_notice.h"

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
  thread_ = std::thread([this] { handOver(); });
}

MqttSink::~MqttSink() { close(); }

void MqttSink::onConnect(mosquitto*, void* self, int rc) {
  auto* s = static_cast<MqttSink*>(self);
  if (rc != 0) return;  // refused: the connection closes and is tried again later
  std::uint64_t dropped = 0;
  {
    std::lock_guard<std::mutex> g(s->lock_);
    // What the last connection left unwritten at QoS 0 never reports back.
    // QoS 1 events the library sends again; their acknowledgements count
    // down from zero, never below.
    s->inFlight_ = 0;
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

void MqttSink::onPublish(mosquitto*, void* self, int) {
  auto* s = static_cast<MqttSink*>(self);
  {
    std::lock_guard<std::mutex> g(s->lock_);
    if (s->inFlight_ > 0) --s->inFlight_;
  }
  ++s->delivered_;
  s->wake_.notify_all();
}

void MqttSink::write(const PublishedEvent& e) {
  if (mosq_ == nullptr) return;
  bool firstDrop = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (closed_) return;
    const bool dropped = queue_.push({target_.prefix + "/" + site_ + "/" + e.topic, e.line, e.mustArrive ? 1 : 0});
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
    if (stopping_ && deadline == Clock::time_point{}) deadline = now + closeLimit_;
    if (stopping_ && ((queue_.empty() && inFlight_ == 0) || now >= deadline)) break;

    if (!connected_ && mosquitto_socket(mosq_) < 0) {
      if (now < nextAttempt) {
        wake_.wait_until(lk, stopping_ ? std::min(nextAttempt, deadline) : nextAttempt);
        continue;
      }
      lk.unlock();
      const int rc = attempted ? mosquitto_reconnect_async(mosq_)
                               : mosquitto_connect_async(mosq_, target_.host.c_str(), target_.port, kKeepAliveSeconds);
      lk.lock();
      attempted = true;
      nextAttempt = Clock::now() + retryDelay;
      retryDelay = std::min(retryDelay * 2, kRetryMax);
      if (rc != MOSQ_ERR_SUCCESS && !saidAbsent && !everConnected_) {
        saidAbsent = true;
        platformNotice("TRACKMQTT: broker " + target_.describe() + ": " + mosquitto_strerror(rc) +
                       "; events queue (at most " + std::to_string(queue_.bound()) + ") while it is tried again");
      }
      continue;
    }
    if (connected_) retryDelay = kRetryMin;

    int handed = 0;
    while (connected_ && inFlight_ < kWindow && !queue_.empty() && handed < kWindow) {
      Item item = *queue_.pop();
      ++inFlight_;
      lk.unlock();
      const int rc = mosquitto_publish(mosq_, nullptr, item.topic.c_str(), static_cast<int>(item.payload.size()),
                                       item.payload.data(), item.qos, false);
      lk.lock();
      ++handed;
      if (rc != MOSQ_ERR_SUCCESS) {
        // Not taken (the connection is going): it waits again, first.
        if (inFlight_ > 0) --inFlight_;
        queue_.pushFront(std::move(item));
        break;
      }
    }
    // Idle: wait in the library for the broker's answers, briefly, so that
    // new events are not kept waiting long.
    const bool busy = handed > 0 && !queue_.empty();
    lk.unlock();
    const int rc = mosquitto_loop(mosq_, busy ? 0 : kIdleWaitMs, 1);
    lk.lock();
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
  std::size_t left = 0;
  std::uint64_t dropped = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (closed_) return;
    closed_ = true;
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard<std::mutex> g(lock_);
    left = queue_.size() + static_cast<std::size_t>(inFlight_);
    dropped = queue_.dropped();
  }
  mosquitto_destroy(mosq_);
  mosq_ = nullptr;
  if (left > 0 || dropped > 0)
    platformNotice("TRACKMQTT: " + std::to_string(dropped) + " events dropped, " + std::to_string(left) +
                   " not delivered at the end");
}

}  // namespace ltr
