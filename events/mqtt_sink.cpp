#include "events/mqtt_sink.h"

#include <mosquitto.h>

#include <mutex>

#include "capture/platform_notice.h"

namespace ltr {

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr unsigned kReconnectMin = 1, kReconnectMax = 4;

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
  mosquitto_reconnect_delay_set(mosq_, kReconnectMin, kReconnectMax, false);
  const int rc = mosquitto_connect_async(mosq_, target_.host.c_str(), target_.port, kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS)
    platformNotice("TRACKMQTT: broker " + target_.describe() + ": " + mosquitto_strerror(rc) +
                   "; events queue (at most " + std::to_string(queue_.bound()) + ") while it is tried again");
  if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) {
    platformNotice("TRACKMQTT: cannot start the MQTT client; no events are published");
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
    return;
  }
  thread_ = std::thread([this] { handOver(); });
}

MqttSink::~MqttSink() { close(); }

void MqttSink::onConnect(mosquitto*, void* self, int rc) {
  auto* s = static_cast<MqttSink*>(self);
  if (rc != 0) return;  // refused: the library tries again
  std::uint64_t dropped = 0;
  {
    std::lock_guard<std::mutex> g(s->lock_);
    // What the last connection left unwritten at QoS 0 never reports back;
    // QoS 1 events the library sends again and counts down below zero-safe.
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

void MqttSink::handOver() {
  std::unique_lock<std::mutex> lk(lock_);
  std::chrono::steady_clock::time_point deadline{};
  for (;;) {
    if (stopping_ && deadline == std::chrono::steady_clock::time_point{})
      deadline = std::chrono::steady_clock::now() + closeLimit_;
    if (stopping_ && ((queue_.empty() && inFlight_ == 0) || std::chrono::steady_clock::now() >= deadline)) return;
    if (!connected_ || inFlight_ >= kWindow || queue_.empty()) {
      if (stopping_)
        wake_.wait_until(lk, deadline);
      else
        wake_.wait(lk);
      continue;
    }
    Item item = *queue_.pop();
    ++inFlight_;
    lk.unlock();
    const int rc = mosquitto_publish(mosq_, nullptr, item.topic.c_str(), static_cast<int>(item.payload.size()),
                                     item.payload.data(), item.qos, false);
    lk.lock();
    if (rc != MOSQ_ERR_SUCCESS) {
      // Not taken (the connection went a moment ago): it waits again, first,
      // until the library has reconnected or a moment has passed.
      if (inFlight_ > 0) --inFlight_;
      queue_.pushFront(std::move(item));
      wake_.wait_for(lk, std::chrono::milliseconds(50));
    }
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
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  mosquitto_destroy(mosq_);
  mosq_ = nullptr;
  if (left > 0 || dropped > 0)
    platformNotice("TRACKMQTT: " + std::to_string(dropped) + " events dropped, " + std::to_string(left) +
                   " not delivered at the end");
}

}  // namespace ltr
