// TRACKMQTT: the events published to a broker through libmosquitto, under
// PREFIX/SITE/TOPIC ("unknown" until a site is known), call events at QoS 1
// and the rest at QoS 0. The main loop only queues: a thread of its own
// hands events to the library while the broker is there. A broker that is
// down or goes away costs no decoding: events wait in a bounded queue, the
// oldest are dropped and counted, and notices say so. The thread tries the
// broker again after one second, then every few seconds.
//
// Every event is accounted for by its message id: a call event counts as
// delivered when the broker acknowledges it (the library keeps and sends
// again what a lost connection left unacknowledged), another event when it
// is written to the connection (what a lost connection left unwritten the
// library discards). At the end the broker gets a bounded time; what is
// still waiting then is not delivered, and a run that lost any event says
// how many and does not end with exit code 0.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "events/drop_oldest_queue.h"
#include "events/event.h"
#include "events/mqtt_url.h"

struct mosquitto;

namespace ltr {

class MqttSink final : public EventSink {
 public:
  static constexpr std::size_t kQueueBound = 50000;
  // Events handed to the library and not yet written (QoS 0) or
  // acknowledged (QoS 1), at most.
  static constexpr int kWindow = 500;
  // Of those, QoS 1 events on the wire without an acknowledgement; the
  // rest wait in the library. A broker that dies may have taken these.
  static constexpr int kLibraryInFlight = 20;

  explicit MqttSink(MqttTarget target, std::size_t bound = kQueueBound,
                    std::chrono::milliseconds closeLimit = std::chrono::seconds(3));
  ~MqttSink() override;
  MqttSink(const MqttSink&) = delete;
  MqttSink& operator=(const MqttSink&) = delete;

  void write(const PublishedEvent& event) override;
  void setSite(const std::string& site) override;
  void close() override;

  // So far; after close(), what is still waiting counts as lost.
  struct Account {
    std::uint64_t callsDelivered = 0;  // QoS 1, acknowledged
    std::uint64_t callsLost = 0;
    std::uint64_t othersSent = 0;  // QoS 0, written to the connection
    std::uint64_t othersLost = 0;
    std::uint64_t waiting = 0;  // queued or handed to the library, not yet settled
  };
  Account account() const;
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
  void settle(int qos, bool arrived);  // under lock_
  void forgetUnwritten();               // under lock_: before a new connection
  void reportLoss();

  MqttTarget target_;
  std::chrono::milliseconds closeLimit_;
  std::string site_ = "unknown";
  mosquitto* mosq_ = nullptr;

  mutable std::mutex lock_;
  std::condition_variable wake_;
  DropOldestQueue<Item> queue_;
  // Handed to the library and not yet acknowledged (QoS 1) or written (QoS 0).
  std::unordered_map<int, int> handed_;  // message id -> QoS
  // Settled inside mosquitto_publish, before its id was known.
  std::vector<int> settledEarly_;
  Account account_;
  bool stopping_ = false;
  bool closed_ = false;
  std::uint64_t reportedDrops_ = 0;
  std::atomic<bool> connected_{false};
  std::atomic<bool> everConnected_{false};
  std::atomic<std::uint64_t> delivered_{0};
  std::thread thread_;
};

}  // namespace ltr
