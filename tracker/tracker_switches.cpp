#include "tracker/tracker_switches.h"

#include "console/console.h"

namespace ltr {

namespace {
constexpr int kIndicatorRow = 1, kIndicatorColumn = 51;

char letter(char upper, bool on) { return on ? upper : static_cast<char>(upper - 'A' + 'a'); }
}  // namespace

std::array<char, 6> TrackerSwitches::optionLetters() const {
  const char fast = fastFollow != 0 || fastFollowAtStart != 0 ? letter('U', fastFollow != 0) : '\0';
  return {letter('N', seekNew != 0), letter('V', verbose != 0), letter('D', delayTicks != 0),
          letter('F', frameIndicator != 0), fast, '\0'};
}

void TrackerSwitches::applyOptionLetters(const char* text, int normalColor) {
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    switch (*p) {
      case 'N': seekNew = 1; break;
      case 'n': seekNew = 0; break;
      case 'V': verbose = 1; break;
      case 'v': verbose = 0; break;
      case 'D': delayTicks = kHangTimeTicks; break;
      case 'd': delayTicks = 0; break;
      case 'U': fastFollow = 1; break;
      case 'u': fastFollow = 0; break;
      case 'F':
        frameIndicator = 1;
        lockIndicator = 1;
        break;
      case 'f':
        frameIndicator = 0;
        setTextColor(normalColor);
        setTextPosition(kIndicatorRow, kIndicatorColumn);
        outText("  ");
        break;
      default: break;
    }
  }
}

}  // namespace ltr
