// Every call to its own file, with its sidecar beside it. The main loop
// says when calls begin, change and end (on the time line of the voice, in
// timer counts); the voice arrives from an input's thread (ChannelVoiceSink:
// a channel a source); a thread of the recorder's own filters, encodes and
// writes, so nothing here holds the main loop or the input. The queue is
// bounded: voice the writer cannot take in time is dropped and counted.
//
// A recording takes its source's voice over the spans it listens: the
// whole call for a site input's channel, the stretches the receiver spent
// on it for a receiver's sound input. Voice arriving a little before the
// main loop has said the call began is kept a few seconds for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/site_input.h"
#include "recording/recorded_call.h"
#include "recording/recording_settings.h"

namespace ltr {

class CallRecorder final : public ChannelVoiceSink {
 public:
  // The voice's clock in timer counts, readable from any thread: nothing
  // is written past it, so a source that runs ahead waits for the calls.
  using Clock = std::function<std::uint64_t()>;

  // `voiceRate`: the sources' sample rate; `shapeVoice`: the sources carry
  // discriminator audio (the data below 300 Hz goes, de-emphasis).
  CallRecorder(const RecordingSettings& settings, double voiceRate, bool shapeVoice, Clock clock);
  ~CallRecorder() override;
  CallRecorder(const CallRecorder&) = delete;
  CallRecorder& operator=(const CallRecorder&) = delete;

  // Main loop. A call's recording begins at `counts` on `source`.
  void begin(const RecordedCall& call, std::size_t source, std::uint64_t counts, bool listening);
  // Its titles, radio, priority or following changed.
  void update(const RecordedCall& call);
  // Its source's voice goes into it from `counts` on (or no longer).
  void listen(const std::string& callId, bool on, std::uint64_t counts);
  // It ends at `counts`; the file closes once the voice up to then is in.
  // The recording's full path, or empty when there is none.
  std::string end(const RecordedCall& call, std::uint64_t counts);
  bool has(const std::string& callId) const { return open_.count(callId) != 0; }

  // Shutdown: what is queued is written, every file closed, the writer gone.
  void finish();

  // The input's thread.
  void voice(std::size_t channel, const float* samples, std::size_t n, std::uint64_t counts) override;

  // A source that may wait rather than lose voice (a file, or a replay
  // at fast pace): voice() then waits while the queue is full.
  void setWaitWhenFull(bool wait) { waitWhenFull_ = wait; }

  const std::string& folder() const { return folder_; }
  std::uint64_t droppedSamples() const { return dropped_.load(); }
  // Files closed so far (their audio paths), for the tests.
  std::vector<std::string> closedFiles() const;

 private:
  struct Command;
  struct Block;
  struct Source;
  struct Recording;

  void run();
  void take(Command& c);
  void takeBlock(Block& b);
  void trim(std::size_t source, std::uint64_t horizon);
  void writeDue(std::uint64_t horizon, bool finishing);
  void writeRecording(Recording& r, std::uint64_t limit);
  void open(Recording& r);
  void close(Recording& r);
  void notOpened(Recording& r);
  bool writeSidecar(Recording& r, bool complete);
  void failed(const std::string& what, int error, const char* reason = nullptr);
  void succeeded();
  Source& source(std::size_t index);
  std::string pathOf(const RecordedCall& call) const;

  RecordingSettings settings_;
  std::string folder_;  // absolute
  double voiceRate_;
  bool shapeVoice_;
  Clock clock_;

  // Main loop only: the calls begun and not ended.
  std::map<std::string, std::size_t> open_;

  mutable std::mutex mutex_;
  std::condition_variable wake_, room_;
  std::deque<Command> commands_;
  std::deque<Block> blocks_;
  std::size_t queuedSamples_ = 0;
  std::size_t maxQueuedSamples_;
  std::size_t batchSamples_;  // a tenth of a second of voice
  bool finishing_ = false;
  std::atomic<bool> waitWhenFull_{false};
  std::set<std::string> unopened_;  // call ids whose file could not be opened
  std::vector<std::string> closed_;
  std::atomic<std::uint64_t> dropped_{0};

  // The writer's own.
  std::vector<std::unique_ptr<Source>> sources_;
  std::map<std::string, std::unique_ptr<Recording>> recordings_;
  struct BudgetHolder;
  std::unique_ptr<BudgetHolder> budget_;
  std::atomic<bool> stopped_{false};  // the last write failed; said once
  bool failureSaid_ = false;

  std::thread writer_;
};

}  // namespace ltr
