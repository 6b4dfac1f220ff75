// A site's channel list and its system file: a title line, keyword lines
// (MAP=, PLAN=, OPTIONS=, DESCR=, DISPOSITION=, THRESHOLD=) and up to 32
// frequency lines "fff8888.888,lcn[,alias[,hits]]" (numbers hexadecimal).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tracker/frequency_assignment.h"
#include "tracker/channel_line.h"

namespace ltr {

class FreqPlan;
class RunOptions;
struct TrackerSwitches;

// What a system file restores besides its channels, and how they are drawn.
struct SystemFileSettings {
  RunOptions& runOptions;
  TrackerSwitches& switches;
  const FreqPlan& plan;
  ChannelLook look;
  // Called after an OPTIONS= line is applied: the key menu line shows them.
  std::function<void()> optionsApplied;
};

class FreqList {
 public:
  static constexpr int kMaxChannels = 32;
  static constexpr int kLineLimit = 500;

  // Reads the system file into the channel table and writes the number of
  // channels through channelCount; bankLetters (9 characters) may be null.
  // The settings are read again by write and must outlive the list.
  FreqList(const char* fileName, std::int32_t* channelCount, char* bankLetters, SystemFileSettings& settings);
  FreqList(const FreqList&) = delete;
  FreqList& operator=(const FreqList&) = delete;
  // Blanks the channel rows 6 to 37.
  virtual ~FreqList();

  // The system file's text: title null means the list's own; bankLetters
  // null leaves out MAP=; withChannels 0 leaves out the frequency lines.
  std::string fileText(const char* bankLetters, int withAliases, int withChannels, const char* title,
                       const char* description) const;
  // Nothing when the list has no channel or its file could not be read; else backs up and rewrites the file.
  void write(const char* fileName, const char* bankLetters, int withAliases, int withChannels, const char* title,
             const char* description) const;

  const char* title() const { return title_.c_str(); }
  frequencyAssignment* channels() { return channels_.get(); }
  const frequencyAssignment* channels() const { return channels_.get(); }
  std::int32_t count() const { return *channelCount_; }
  char planLetter = '-';
  // "NAME: reason" when the file is there but could not be read: it is
  // never written over then.
  const std::string& readProblem() const { return readProblem_; }

 private:
  void readFile(const char* fileName, char* bankLetters);
  void readLine(const std::string& line, char* bankLetters, bool& full);
  bool readFrequencyLine(const std::string& line, bool& full);
  void setPlan(char value);

  std::string title_;
  std::string readProblem_;
  std::unique_ptr<frequencyAssignment[]> channels_;
  std::int32_t* channelCount_;
  SystemFileSettings& settings_;
};

}  // namespace ltr
