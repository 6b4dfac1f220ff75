// TRACKMQTT: the events published to a broker through libmosquitto, under
// PREFIX/SITE/TOPIC ("unknown" until a site is known), call events at QoS 1
// and the rest at QoS 0. The main loop only queues: a thread of its own
// hands events to the library while the broker is there. A broker that is
// down or goes away costs no decoding: events wait in a bounded queue, the
// oldest are dropped and counted, and notices say so. The thread tries the
// broker again after one second, then every few seconds.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "events/drop_oldest_queue.h"
#include "events/event.h"
#include "events/mqtt_url.h"

struct mosquitto;

namespace ltr {

class MqttSink final : public EventSink {
 public:
  static constexpr std::size_t kQueueBound = 50000;
  // Events handed to the library and not yet written (QoS 0) or
  // acknowledged (QoS 1): what one outage can strand there.
  static constexpr int kWindow = 500;

  explicit MqttSink(MqttTarget target, std::size_t bound = kQueueBound,
                    std::chrono::milliseconds closeLimit = std::chrono::seconds(3));
  ~MqttSink() override;
  MqttSink(const MqttSink&) = delete;
  MqttSink& operator=(const MqttSink&) = delete;

  void write(const PublishedEvent& event) override;
  void setSite(const std::string& site) override;
  void close() override;

  std::uint64_t dropped() const;
  std::uint64_t delivered() const { return delivered_.load(); }
  bool connected() const { return connected_.load(); }

 private:
  struct Item {
    std::string topic;
    std::string payload;
    int qos;
  };
  static void onConnect(mosquitto*, void* self, int rc);
  static void onDisconnect(mosquitto*, void* self, int rc);
  static void onPublish(mosquitto*, void* self, int mid);
  void handOver();  // the thread
  void reportDrops(bool always);

  MqttTarget target_;
  std::chrono::milliseconds closeLimit_;
  std::string site_ = "unknown";
  mosquitto* mosq_ = nullptr;

  mutable std::mutex lock_;
  std::condition_variable wake_;
  DropOldestQueue<Item> queue_;
  int inFlight_ = 0;
  bool stopping_ = false;
  bool closed_ = false;
  std::uint64_t reportedDrops_ = 0;
  std::atomic<bool> connected_{false};
  std::atomic<bool> everConnected_{false};
  std::atomic<std::uint64_t> delivered_{0};
  std::thread thread_;
};

}  // namespace ltr
