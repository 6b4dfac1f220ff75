// The sound input that carries a hardware receiver's audio for recording
// (TRACKRECORDAUDIO): a sound file (audio:FILE), raw signed 16-bit mono PCM
// on standard input (audio:-) or an ALSA capture device (alsa:DEVICE). A
// thread of its own reads it and hands it on as channel 0 of a voice sink,
// stamped on the program's clock: a file is read no faster than the clock
// goes (so a replay at fast pace stays beside the calls), a live input as
// it comes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "capture/site_input.h"

namespace ltr {

class SoundInput {
 public:
  using Clock = std::function<std::uint64_t()>;  // timer counts since the clock's start

  // Null with `error` set ("TRACKRECORDAUDIO=...: reason") when it cannot
  // be opened. `rate`: for audio:- and alsa:.
  static std::unique_ptr<SoundInput> open(const std::string& value, double rate, Clock clock, std::string& error);
  virtual ~SoundInput();

  virtual double sampleRate() const = 0;
  const std::string& describe() const { return name_; }
  bool isFile() const { return paced(); }

  void start(ChannelVoiceSink& sink);
  // A file: what it has up to the clock now is handed on first.
  void stop();
  // The input's own end or failure ("FILE: damaged ...", "end of input").
  std::string endNote() const;

 protected:
  SoundInput(std::string name, Clock clock) : name_(std::move(name)), clock_(std::move(clock)) {}
  // Up to n samples; 0 at the end, or when `stop` asks and nothing came
  // within a short wait (live inputs).
  virtual std::size_t read(float* out, std::size_t n) = 0;
  virtual bool paced() const = 0;  // a file: read by the clock
  virtual std::string failure() const { return {}; }

  const std::atomic<bool>& stopping() const { return stop_; }

 private:
  void run(ChannelVoiceSink& sink);

  std::string name_;
  Clock clock_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<std::uint64_t> drainUntil_{0};
  std::thread thread_;
};

}  // namespace ltr
