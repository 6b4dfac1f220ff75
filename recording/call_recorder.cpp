#include "recording/call_recorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>

#include "capture/platform_notice.h"
#include "console/write_failure.h"
#include "recording/recording_budget.h"
#include "recording/recording_names.h"
#include "recording/voice_chain.h"
#include "slicer/timer_rate.h"

namespace ltr {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kTps = kTimerCountsPerSecond;
// Voice kept for a call the main loop has not said yet, and for a source
// ahead of the clock.
constexpr std::uint64_t kKeptCounts = 4 * kTps;
// A jump in a source's time line larger than this starts it afresh.
constexpr std::uint64_t kGapCounts = kTps / 20;
// An ended call whose source says nothing more is closed after this.
constexpr auto kStalled = std::chrono::seconds(1);
// What may wait for the writer: a minute of one source's voice.
constexpr double kQueuedSeconds = 60;
constexpr const char* kKey = "TRACKRECORDDIR";

std::string absoluteOf(const std::string& folder) {
  std::error_code ec;
  const fs::path p = fs::absolute(folder, ec);
  return ec ? folder : p.lexically_normal().string();
}

std::uint64_t fileBytes(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Writes `text` to PATH.tmp and moves it into place.
int writeWhole(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(tmp.c_str());
      return e;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return e;
  }
  return 0;
}

}  // namespace

struct CallRecorder::Command {
  enum Kind { beginCall, updateCall, listenCall, endCall } kind = beginCall;
  RecordedCall call;
  std::size_t source = 0;
  std::uint64_t counts = 0;
  bool on = false;
};

struct CallRecorder::Block {
  std::size_t source = 0;
  std::uint64_t counts = 0;
  std::vector<float> samples;
};

struct CallRecorder::Source {
  struct Sample {
    std::uint64_t counts;
    float value;
  };
  Source(double rate, bool shape) : chain(rate, shape) {}
  VoiceChain chain;
  bool started = false;
  std::uint64_t segmentStart = 0, inputIndex = 0, outputIndex = 0;
  std::deque<Sample> kept;  // at the recordings' rate, counts rising
  std::uint64_t latest = 0;
  SteadyClock::time_point lastBlock{};
  std::vector<float> out;
};

struct CallRecorder::Recording {
  struct Span {
    std::uint64_t from = 0, to = kNever;
  };
  RecordedCall call;
  std::size_t source = 0;
  std::vector<Span> spans;
  std::uint64_t cursor = 0;  // voice before this is written (or never will be)
  bool ended = false;
  std::uint64_t endCounts = kNever;
  SteadyClock::time_point endedAt{};
  std::string audioPath, sidecarPath, name;
  SNDFILE* file = nullptr;
  std::uint64_t frames = 0;
  bool failed = false;
  std::vector<float> buffer;
};

struct CallRecorder::BudgetHolder {
  explicit BudgetHolder(const RecordingSettings& s, const std::string& folder)
      : budget(folder, s.maxBytes, s.maxAgeDays) {}
  RecordingBudget budget;
};

CallRecorder::CallRecorder(const RecordingSettings& settings, double voiceRate, bool shapeVoice, Clock clock)
    : settings_(settings),
      folder_(absoluteOf(settings.folder)),
      voiceRate_(voiceRate),
      shapeVoice_(shapeVoice),
      clock_(std::move(clock)),
      maxQueuedSamples_(static_cast<std::size_t>(voiceRate * kQueuedSeconds)),
      batchSamples_(static_cast<std::size_t>(voiceRate / 10)),
      budget_(std::make_unique<BudgetHolder>(settings, folder_)) {
  writer_ = std::thread([this] { run(); });
}

CallRecorder::~CallRecorder() { finish(); }

void CallRecorder::begin(const RecordedCall& call, std::size_t source, std::uint64_t counts, bool listening) {
  if (!open_.emplace(call.callId, source).second) return;
  Command c;
  c.kind = Command::beginCall;
  c.call = call;
  c.source = source;
  c.counts = counts;
  c.on = listening;
  std::lock_guard<std::mutex> lock(mutex_);
  commands_.push_back(std::move(c));
  wake_.notify_one();
}

// The name is the call's own (its start to the millisecond and its
// channel), so the main loop knows it without asking the disk; only a
// replay of the same call at the same start time meets it again.
std::string CallRecorder::pathOf(const RecordedCall& call) const {
  return (fs::path(folder_) / recordingDayFolder(call) /
          (recordingStem(call) + "." + recordingExtension(settings_.format)))
      .string();
}

void CallRecorder::update(const RecordedCall& call) {
  if (open_.count(call.callId) == 0) return;
  Command c;
  c.kind = Command::updateCall;
  c.call = call;
  std::lock_guard<std::mutex> lock(mutex_);
  commands_.push_back(std::move(c));
}

void CallRecorder::listen(const std::string& callId, bool on, std::uint64_t counts) {
  if (open_.count(callId) == 0) return;
  Command c;
  c.kind = Command::listenCall;
  c.call.callId = callId;
  c.counts = counts;
  c.on = on;
  std::lock_guard<std::mutex> lock(mutex_);
  commands_.push_back(std::move(c));
  wake_.notify_one();
}

std::string CallRecorder::end(const RecordedCall& call, std::uint64_t counts) {
  if (open_.erase(call.callId) == 0) return {};
  Command c;
  c.kind = Command::endCall;
  c.call = call;
  c.counts = counts;
  std::lock_guard<std::mutex> lock(mutex_);
  commands_.push_back(std::move(c));
  wake_.notify_one();
  // A recording that could not be opened has no path, nor one begun
  // while the folder cannot be written.
  if (unopened_.erase(call.callId) != 0 || stopped_) return {};
  return pathOf(call);
}

void CallRecorder::voice(std::size_t channel, const float* samples, std::size_t n, std::uint64_t counts) {
  if (n == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (finishing_) return;  // the calls have ended
  if (waitWhenFull_)
    room_.wait(lock, [&] { return queuedSamples_ + n <= maxQueuedSamples_ || finishing_; });
  if (queuedSamples_ + n > maxQueuedSamples_) {
    dropped_ += n;
    return;
  }
  Block b;
  b.source = channel;
  b.counts = counts;
  b.samples.assign(samples, samples + n);
  queuedSamples_ += n;
  blocks_.push_back(std::move(b));
  // The writer takes voice in batches: a wake-up per block would cost more
  // than the block.
  if (queuedSamples_ >= batchSamples_) wake_.notify_one();
}

// Main loop only (and the destructor).
void CallRecorder::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
    wake_.notify_one();
    room_.notify_all();
  }
  if (writer_.joinable()) writer_.join();
  const std::uint64_t lost = dropped_.load();
  if (lost > 0 && !lossSaid_) {
    lossSaid_ = true;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(lost) / voiceRate_);
    platformNotice(std::string(kKey) + ": the writer fell behind; " + seconds + " s of voice not recorded");
  }
}

std::vector<std::string> CallRecorder::closedFiles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

CallRecorder::Source& CallRecorder::source(std::size_t index) {
  if (index >= sources_.size()) sources_.resize(index + 1);
  if (!sources_[index]) sources_[index] = std::make_unique<Source>(voiceRate_, shapeVoice_);
  return *sources_[index];
}

void CallRecorder::run() {
  {
    std::error_code ec;
    if (budget_->budget.limited() && fs::is_directory(folder_, ec)) {
      budget_->budget.scan();
      budget_->budget.enforce(std::time(nullptr), {});
    }
  }
  std::deque<Command> commands;
  std::deque<Block> blocks;
  for (;;) {
    bool finishing = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(50),
                     [this] { return finishing_ || !commands_.empty() || queuedSamples_ >= batchSamples_; });
      commands.swap(commands_);
      blocks.swap(blocks_);
      queuedSamples_ = 0;
      finishing = finishing_;
    }
    room_.notify_all();
    // Read after the commands were taken: a call ending before this time
    // has its end among them.
    const std::uint64_t horizon = clock_();
    for (Command& c : commands) take(c);
    commands.clear();
    for (Block& b : blocks) takeBlock(b);
    blocks.clear();
    writeDue(horizon, finishing);
    for (std::size_t i = 0; i < sources_.size(); ++i)
      if (sources_[i]) trim(i, horizon);
    if (finishing) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (commands_.empty() && blocks_.empty()) break;
    }
  }
  for (auto& [id, r] : recordings_) close(*r);
  recordings_.clear();
}

void CallRecorder::take(Command& c) {
  if (c.kind == Command::beginCall) {
    auto r = std::make_unique<Recording>();
    r->call = c.call;
    r->source = c.source;
    r->cursor = c.counts;
    r->audioPath = pathOf(c.call);
    r->name = fs::path(r->audioPath).filename().string();
    r->sidecarPath = fs::path(r->audioPath).replace_extension(".json").string();
    if (c.on) r->spans.push_back({c.counts, kNever});
    open(*r);
    recordings_[c.call.callId] = std::move(r);
    return;
  }
  const auto it = recordings_.find(c.call.callId);
  if (it == recordings_.end()) return;
  Recording& r = *it->second;
  switch (c.kind) {
    case Command::updateCall:
      r.call = c.call;
      break;
    case Command::listenCall:
      if (c.on && (r.spans.empty() || r.spans.back().to != kNever)) r.spans.push_back({c.counts, kNever});
      if (!c.on && !r.spans.empty() && r.spans.back().to == kNever) r.spans.back().to = c.counts;
      break;
    case Command::endCall: {
      std::lock_guard<std::mutex> lock(mutex_);
      unopened_.erase(c.call.callId);
    }
      r.call = c.call;
      r.ended = true;
      r.endCounts = c.counts;
      r.endedAt = SteadyClock::now();
      if (!r.spans.empty() && r.spans.back().to > c.counts) r.spans.back().to = c.counts;
      break;
    case Command::beginCall:
      break;
  }
}

void CallRecorder::takeBlock(Block& b) {
  Source& s = source(b.source);
  const std::uint64_t expected = s.segmentStart + static_cast<std::uint64_t>(static_cast<double>(s.inputIndex) *
                                                                              static_cast<double>(kTps) / voiceRate_);
  if (!s.started || b.counts > expected + kGapCounts || b.counts + kGapCounts < expected) {
    s.chain.reset();
    s.started = true;
    s.segmentStart = std::max(b.counts, s.latest + 1);
    s.inputIndex = s.outputIndex = 0;
  }
  s.out.clear();
  s.chain.process(b.samples.data(), b.samples.size(), s.out);
  s.inputIndex += b.samples.size();
  for (float v : s.out) {
    const std::uint64_t counts = s.segmentStart + s.outputIndex++ * kTps / static_cast<std::uint64_t>(kRecordingRate);
    s.kept.push_back({counts, v});
  }
  if (!s.kept.empty()) s.latest = s.kept.back().counts;
  s.lastBlock = SteadyClock::now();
}

void CallRecorder::trim(std::size_t index, std::uint64_t horizon) {
  Source& s = *sources_[index];
  // Kept for calls not said yet, and for each recording's voice not written.
  std::uint64_t keep = horizon > kKeptCounts ? horizon - kKeptCounts : 0;
  for (const auto& [id, r] : recordings_)
    if (r->source == index) keep = std::min(keep, r->cursor);
  while (!s.kept.empty() && s.kept.front().counts < keep) s.kept.pop_front();
}

void CallRecorder::writeDue(std::uint64_t horizon, bool finishing) {
  const auto now = SteadyClock::now();
  bool closedAny = false;
  for (auto it = recordings_.begin(); it != recordings_.end();) {
    Recording& r = *it->second;
    writeRecording(r, std::min(horizon, r.endCounts));
    bool done = false;
    if (r.ended) {
      const Source* s = r.source < sources_.size() ? sources_[r.source].get() : nullptr;
      const bool voiceIn = s != nullptr && s->latest >= r.endCounts;
      const auto quietSince = s != nullptr ? std::max(s->lastBlock, r.endedAt) : r.endedAt;
      done = voiceIn || finishing || now - quietSince > kStalled;
    }
    if (!done) {
      ++it;
      continue;
    }
    close(r);
    closedAny = true;
    it = recordings_.erase(it);
  }
  if (closedAny && budget_->budget.limited()) {
    std::set<std::string> busy;
    for (const auto& [id, r] : recordings_) busy.insert(r->audioPath);
    budget_->budget.enforce(std::time(nullptr), busy);
  }
}

void CallRecorder::writeRecording(Recording& r, std::uint64_t limit) {
  if (r.source >= sources_.size() || !sources_[r.source]) return;
  Source& s = *sources_[r.source];
  if (s.kept.empty() || r.cursor >= limit) return;
  auto at = std::lower_bound(s.kept.begin(), s.kept.end(), r.cursor,
                             [](const Source::Sample& a, std::uint64_t c) { return a.counts < c; });
  r.buffer.clear();
  std::uint64_t last = r.cursor;
  bool any = false;
  for (; at != s.kept.end() && at->counts < limit; ++at) {
    last = at->counts;
    any = true;
    for (const Recording::Span& span : r.spans)
      if (at->counts >= span.from && at->counts < span.to) {
        r.buffer.push_back(at->value);
        break;
      }
  }
  if (!any) return;
  r.cursor = last + 1;
  if (r.buffer.empty() || r.file == nullptr || r.failed) return;
  errno = 0;
  const sf_count_t n = static_cast<sf_count_t>(r.buffer.size());
  const sf_count_t written = sf_writef_float(r.file, r.buffer.data(), n);
  if (written != n) {
    const int e = errno;
    r.failed = true;
    failed(r.audioPath, e, sf_strerror(r.file));
    return;
  }
  r.frames += static_cast<std::uint64_t>(written);
}

void CallRecorder::open(Recording& r) {
  const fs::path dir = fs::path(folder_) / recordingDayFolder(r.call);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    notOpened(r);
    failed(dir.string(), ec.value());
    return;
  }
  const int fd = ::open(r.audioPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int e = errno;
    notOpened(r);
    failed(dir.string(), e);
    return;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(kRecordingRate);
  info.channels = 1;
  info.format = settings_.format == RecordingFormat::flac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
                                                           : (SF_FORMAT_OGG | SF_FORMAT_OPUS);
  errno = 0;
  r.file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (r.file == nullptr) {
    const int e = errno;
    const std::string path = r.audioPath;
    ::unlink(path.c_str());
    notOpened(r);
    failed(path, e, sf_strerror(nullptr));
    return;
  }
  sf_command(r.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  if (!writeSidecar(r, false)) {
    r.failed = true;
    sf_close(r.file);
    r.file = nullptr;
  }
}

void CallRecorder::notOpened(Recording& r) {
  r.failed = true;
  r.audioPath.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  unopened_.insert(r.call.callId);
}

void CallRecorder::close(Recording& r) {
  if (r.file != nullptr) {
    sf_close(r.file);
    r.file = nullptr;
  }
  if (r.audioPath.empty()) return;
  // A file the disk took nothing of is no recording.
  if (r.failed && fileBytes(r.audioPath) == 0) {
    ::unlink(r.audioPath.c_str());
    ::unlink(r.sidecarPath.c_str());
    return;
  }
  const bool whole = !r.failed;
  if (writeSidecar(r, whole) && whole) succeeded();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.push_back(r.audioPath);
  }
  budget_->budget.added(r.audioPath, r.sidecarPath);
}

bool CallRecorder::writeSidecar(Recording& r, bool complete) {
  RecordedFile f;
  f.name = r.name;
  f.format = recordingExtension(settings_.format);
  f.bytes = fileBytes(r.audioPath);
  f.frames = r.frames;
  f.sampleRate = kRecordingRate;
  f.complete = complete;
  const int e = writeWhole(r.sidecarPath, sidecarJson(r.call, f).dump() + "\n");
  if (e != 0) failed(r.sidecarPath, e);
  return e == 0;
}

void CallRecorder::failed(const std::string& what, int error, const char* reason) {
  if (!stopped_) {
    stopped_ = true;
    std::string why = error != 0 ? std::strerror(error) : reason != nullptr ? reason : "write failed";
    const std::string text = std::string(kKey) + ": " + what + ": " + why + "; recording stopped";
    if (!failureSaid_) {
      failureSaid_ = true;
      noteWriteFailureText(kKey, text);
    } else {
      platformNotice(text);
    }
  }
  // Nothing more goes to the files already open: they keep what they have.
  for (auto& [id, r] : recordings_)
    if (r->file != nullptr && !r->failed) {
      r->failed = true;
      sf_close(r->file);
      r->file = nullptr;
    }
}

void CallRecorder::succeeded() {
  if (!stopped_) return;
  stopped_ = false;
  platformNotice(std::string(kKey) + ": " + folder_ + ": recording again");
}

}  // namespace ltr
