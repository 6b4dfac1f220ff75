#include "tracker/trunk_sys.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "capture/platform_notice.h"
#include "config/run_options.h"
#include "config/safe_save.h"
#include "console/console.h"
#include "console/fatal.h"
#include "console/scrlog.h"
#include "console/title_bar.h"
#include "console/write_failure.h"
#include "designations/bank_layout.h"
#include "scanner/scanner.h"
#include "tracker/freq_plan.h"
#include "tracker/tracker_switches.h"

namespace ltr {

namespace {

constexpr int kTitleRow = 2;
constexpr int kMessageRow = 43;
constexpr int kLogRows = 6, kLogFirstRow = 35;
constexpr int kTitleWidth = 25;
constexpr const char* kRowTwoLabel = "SysId: ____ Type: ________ Title:";
// Ends in spaces to 59 characters, so a shorter count line covers a longer one.
constexpr const char* kSavedFormat = "Saved %d Groups, %d Radios, %d Patches                     ";

void put(int row, int col, int color, const char* text) {
  setTextColor(color);
  setTextPosition(row, col);
  outText(text);
}

// "%-*s" of text cut to width characters.
std::string padded(const char* text, std::size_t width) {
  std::string s(text != nullptr ? text : "");
  s.resize(width, ' ');
  return s;
}

}  // namespace

TrunkSys::TrunkSys(std::uint16_t id, Scanner* receiver, const char* versionLabel,
                   TrunkSysSettings& settings, Role role)
    : systemId(id),
      scanner(receiver),
      files(id),
      settings_(settings),
      role_(role),
      fileSettings_{settings.runOptions, settings.switches, settings.plan, ChannelLook{},
                    settings.optionsApplied} {
  neighbors.fill(0xFFFF);
  fileSettings_.look = channelLook();
  drawHeader(versionLabel);

  patches.reset(new (std::nothrow) PatchDesigList(files.patchFile));
  groups.reset(new (std::nothrow) GroupDesigList(files.groupFile));
  radios.reset(new (std::nothrow) DesigList(files.radioFile));
  if (!patches || !groups || !radios) fatalError("cannot alloc list objects.");
  messages = std::make_unique<msgList>(files.msgFile);
  maps = std::make_unique<mapList>(files.mapFile);
  settings_.plan.setSegments(maps.get());
  char imported[96];
  std::snprintf(imported, sizeof imported, "Imported %d Groups, %d Radios, %d Patches, %d MsgText",
                static_cast<int>(groups->size()), static_cast<int>(radios->size()),
                static_cast<int>(patches->size()), messages->count());
  // The whole row: a longer message before it leaves nothing behind.
  put(kMessageRow, 1, settings_.colors.normalColor, padded(imported, 79).c_str());

  ScrlogLook logLook;
  logLook.normalColor = settings_.colors.normalColor;
  logLook.scrollOption = &settings_.runOptions.values[static_cast<std::size_t>('s' - 'a')];
  detailLog.reset(new (std::nothrow) scrlog(kLogRows, kLogFirstRow, logLook));
  if (!detailLog) fatalError("alloc of log window failed");
  loadFrequencies();

  systemTitle = freqList->title();
  const int kept = applyBankLetters();
  // The placeholder stands for no site: it leaves no page log behind.
  if (role_ == Role::site) pageLog = std::make_unique<PageLog>(files.pageFile);
  noteKeptDesignations(kept);
  showReadProblems();
  showTitle();
  drawTitleBar(41, " Command / Response Area ");
  if (scanner != nullptr) scanner->park();
}

TrunkSys::~TrunkSys() {
  if (scanner != nullptr) tuneTo(nullptr);
  // A fatal error saves nothing, and a save under way is never started again.
  if (autoSave != 0 && !saving_ && !fatalErrorUnderWay()) {
    saveAll();
    reportUnsaved();
  }
  table_.reset();
  groups.reset();
  radios.reset();
  patches.reset();
  freqList.reset();
  channels = nullptr;
  messages.reset();
  detailLog.reset();
  settings_.plan.setSegments(nullptr);
  maps.reset();
  pageLog.reset();
  blankRowTwo();
}

IdFormat TrunkSys::idFormat() const {
  return settings_.runOptions.hexIds() ? IdFormat::hexadecimal : IdFormat::decimal;
}

ChannelLook TrunkSys::channelLook() {
  ChannelLook look;
  look.activeCallDrawn = [this](const frequencyAssignment& a) { alertFor(a); };
  look.quietColor = settings_.colors.quietColor;
  look.normalColor = settings_.colors.normalColor;
  look.activeColor = settings_.colors.activeColor;
  look.hexIds = settings_.runOptions.hexIds();
  return look;
}

void TrunkSys::drawHeader(const char* versionLabel) const {
  const int quiet = settings_.colors.quietColor;
  char version[64];
  std::snprintf(version, sizeof version, "%s %s", versionLabel != nullptr ? versionLabel : "",
                kVersionText);
  char line[128];
  std::snprintf(line, sizeof line, "   Output   Pr %*.*s", 65, 65, version);
  put(3, 1, quiet, line);
  std::snprintf(line, sizeof line, "  Frequency ty %-*.*s   ID  T  ID   %-*.*s", kTitleWidth,
                kTitleWidth, "Destination Title", kTitleWidth, kTitleWidth, "Caller Title");
  put(4, 1, quiet, line);
  const std::string dashes(kTitleWidth, '-');
  std::snprintf(line, sizeof line, "cdv-------- -- %*.*s ----- - ----- %-*.*s", kTitleWidth,
                kTitleWidth, dashes.c_str(), kTitleWidth, kTitleWidth, dashes.c_str());
  put(5, 1, quiet, line);
  put(kTitleRow, 1, quiet, padded(kRowTwoLabel, 78).c_str());
  put(kTitleRow, 8, settings_.colors.normalColor, padded(files.idPrefix, 4).c_str());
}

void TrunkSys::showTitle() const {
  put(kTitleRow, 35, settings_.colors.normalColor, padded(systemTitle.c_str(), 45).c_str());
}

void TrunkSys::showBankLetters() const {
  put(kTitleRow, 19, settings_.colors.normalColor, padded(bankLetters, 8).c_str());
}

void TrunkSys::blankRowTwo() const {
  put(kTitleRow, 1, settings_.colors.quietColor, padded(kRowTwoLabel, 73).c_str());
  const int normal = settings_.colors.normalColor;
  put(kTitleRow, 8, normal, "    ");
  put(kTitleRow, 35, normal, std::string(31, ' ').c_str());
  put(kTitleRow, 19, normal, "        ");
}

void TrunkSys::loadFrequencies() {
  freqList.reset(new (std::nothrow)
                     FreqList(files.sysFile, &channelCount, bankLetters, fileSettings_));
  if (!freqList) fatalError("cannot alloc list objects");
  channels = freqList->channels();
  ChannelTable::Parts parts;
  parts.channels = channels;
  parts.channelCount = &channelCount;
  parts.listPlanLetter = &freqList->planLetter;
  parts.detailLog = detailLog.get();
  parts.scanner = scanner;
  parts.plan = &settings_.plan;
  parts.switches = &settings_.switches;
  parts.newIds = settings_.newIds;
  parts.look = channelLook();
  table_ = std::make_unique<ChannelTable>(parts);
  if (freqList->planLetter == '-')
    freqList->planLetter = table_->bandPlanLetter;
  else
    table_->bandPlanLetter = freqList->planLetter;
  for (int i = 0; i < channelCount; ++i) {
    if (channels[i].aliasLcn != 0 && channels[i].aliasLcn != -1) table_->usesAliases = 1;
    if (scanner != nullptr) scanner->makeTuneCommand(channels[i].tuning);
  }
  detailLog->autosize(channelCount);
  neighbors.fill(0xFFFF);
}

int TrunkSys::applyBankLetters() {
  int kept = 0;
  for (int bank = 0; bank < 8; ++bank) {
    char& letter = bankLetters[bank];
    // No LTR-family site lays its IDs out in type 2 banks: such a letter
    // (older saves wrote 2 for a file without a MAP line) is unknown.
    if (letter == '2') letter = '?';
    if (letter == '?') {
      letter = groups->defaultBankTypes[bank];
    } else if (letter == '5') {
      groups->applyBankFive(bank);
    } else if (letter >= 'A' && letter <= 'M') {
      kept += groups->applyBankLetter(bank, letter);
      kept += radios->applyBankLetter(bank, letter, settings_.type2Lurk);
    } else if (letter >= 'a' && letter <= 'm') {
      kept += groups->applyBankLetter(bank, static_cast<char>(letter - 'a' + 'A'));
      kept += radios->applyBankLetter(bank, letter, settings_.type2Lurk);
    }
    bankGroupFlags[bank] = groups->bankHasGroups(bank) ? 'y' : 'n';
  }
  return kept;
}

void TrunkSys::noteKeptDesignations(int kept) {
  if (kept <= 0) return;
  char text[96];
  std::snprintf(text, sizeof text, "Kept %d IDs with your settings that bank letters %.8s do not allow",
                kept, bankLetters);
  put(kMessageRow, 1, settings_.colors.normalColor, padded(text, 79).c_str());
  if (pageLog) pageLog->append(timeTextNow(), text);
}

void TrunkSys::showReadProblems() {
  const auto add = [&](const std::string& problem) {
    if (!problem.empty()) readProblems_.push_back(problem);
  };
  add(freqList->readProblem());
  add(groups->readProblem());
  add(radios->readProblem());
  add(patches->readProblem());
  add(maps->readProblem());
  add(messages->readProblem());
  if (readProblems_.empty()) return;
  std::string all;
  for (const std::string& p : readProblems_) {
    // Said where it outlasts the screen too; the file is kept as it is.
    platformNotice(p + " (kept as it is; not saved over)", true);
    all += (all.empty() ? "" : "; ") + p;
  }
  put(kMessageRow, 1, settings_.colors.errorColor, padded(("NOT READ: " + all).c_str(), 79).c_str());
}

std::string TrunkSys::saveSystemFile(int& error) {
  // A site with no channel keeps its file as it is.
  if (channelCount <= 0) return {};
  if (!freqList->readProblem().empty()) {
    error = EIO;
    return freqList->readProblem() + " (could not be read, kept as it is)";
  }
  const std::string text =
      freqList->fileText(bankLetters, table_->usesAliases, 1, nullptr, describe());
  const SaveOutcome o = safeSave(files.sysFile, text);
  error = o.error;
  return o.ok() ? std::string() : o.text(files.sysFile);
}

bool TrunkSys::saveAll() {
  if (role_ == Role::placeholder) {
    saveProblems_.clear();
    put(kMessageRow, 1, settings_.colors.normalColor,
        padded("No site confirmed yet: nothing saved", 79).c_str());
    return true;
  }
  saving_ = true;
  const IdFormat format = idFormat();
  std::string problems;
  unsaved_.clear();
  const auto note = [&](const char* file, const std::string& problem, int error, const std::string& readProblem) {
    if (problem.empty()) return;
    if (!problems.empty()) problems += "; ";
    problems += problem;
    unsaved_.push_back({file, std::string(file) + ": not saved: " +
                                  (readProblem.empty() ? std::strerror(error != 0 ? error : EIO)
                                                       : "it could not be read when the site was opened")});
  };
  const DesigSave g = groups->write(files.groupFile, format);
  note(files.groupFile, g.problem, g.error, groups->readProblem());
  const DesigSave r = radios->write(files.radioFile, format);
  note(files.radioFile, r.problem, r.error, radios->readProblem());
  int sysError = 0;
  const std::string sys = saveSystemFile(sysError);
  note(files.sysFile, sys, sysError, freqList->readProblem());
  const DesigSave p = patches->write(files.patchFile, format);
  note(files.patchFile, p.problem, p.error, patches->readProblem());
  saving_ = false;
  saveProblems_ = problems;
  char text[160];
  if (problems.empty()) {
    std::snprintf(text, sizeof text, kSavedFormat, static_cast<int>(groups->size()),
                  static_cast<int>(radios->size()), static_cast<int>(patches->size()));
    put(kMessageRow, 1, settings_.colors.normalColor, text);
    return true;
  }
  // Said in full where it fits; the files named were left as they were.
  put(kMessageRow, 1, settings_.colors.errorColor,
      padded(("NOT SAVED: " + problems).c_str(), 79).c_str());
  return false;
}

void TrunkSys::reportUnsaved() const {
  for (const Unsaved& u : unsaved_) noteWriteFailureText(u.file, u.text);
}

void TrunkSys::discardChanges() {
  if (autoSave == 0) return;
  autoSave = 0;
  put(kTitleRow, 12, settings_.colors.normalColor, "u");
}

designation* TrunkSys::findGroup(std::uint16_t id) {
  return groups->lookup(groupKey(id, bankLetters), 0, settings_.clock.nowSeconds);
}

designation* TrunkSys::findRadio(std::uint16_t id) {
  return radios->lookup(id, 0, settings_.clock.nowSeconds);
}

designation* TrunkSys::findPatch(std::uint16_t id, int noCreate) {
  return patches->lookup(id, noCreate, settings_.clock.nowSeconds);
}

bool TrunkSys::learnChannelFrequency(std::uint16_t lcn, double hz) {
  frequencyAssignment* c = channelForLcn(lcn, -1);
  if (c == nullptr || c->hasFrequency() || !(hz > 0 && hz < 1e10)) return false;
  char mhz[24];
  std::snprintf(mhz, sizeof mhz, "%8.4f", hz / 1e6);
  // The flags stay; the frequency takes the 8 characters after them.
  std::snprintf(c->tuning.frequencyText + 3, ChannelTuning::kFrequencyTextSize - 3, "%-8.8s", mhz);
  c->frequencyWritten = true;
  if (scanner != nullptr) scanner->makeTuneCommand(c->tuning);
  c->drawLine(channelLook());
  return true;
}

const char* TrunkSys::describe() {
  description_ = std::string(protocolLabel != nullptr ? protocolLabel : "") +
                 (typeName != nullptr ? typeName : "");
  return description_.c_str();
}

const char* TrunkSys::timeTextNow() {
  const std::uint32_t now = settings_.clock.nowSeconds;
  if (now == timeTextSecond && timeText[0] != '\0') return timeText;
  const std::time_t t = static_cast<std::time_t>(now);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) tm = std::tm{};
  // "Mon Jan  2 02:03:55 2026" without the weekday and the year.
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::snprintf(timeText, sizeof timeText, "%s %2d %02d:%02d:%02d ", kMonths[tm.tm_mon % 12],
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  timeTextSecond = now;
  return timeText;
}

void TrunkSys::logEvent(const char* text, char optionLetter) {
  const char v = settings_.runOptions.get(optionLetter);
  if ((v == 'd' || v == 'b') && pageLog) pageLog->append(timeTextNow(), text);
  if (v == 's' || v == 'b') {
    const char* stamp = timeTextNow();
    char line[96];
    std::snprintf(line, sizeof line, "%.8s %-*.*s", stamp + 7, 70, 70, text != nullptr ? text : "");
    detailLog->add(line);
  }
}

}  // namespace ltr
