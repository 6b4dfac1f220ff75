#include "config/run_options.h"

#include <cstdio>

namespace ltr {

namespace {

struct ValueName {
  char code;
  const char* name;
};

constexpr ValueName kValueNames[] = {
    {'i', "ign"}, {'s', "scr"}, {'d', "dsk"}, {'b', "bth"}, {'n', "nrm"}, {'r', "rev"},
    {'u', "Dec"}, {'v', "Hex"}, {'x', "  3"}, {'y', " 10"}, {'z', "inf"},
};

// Each value and the one after it; codes not listed go to 'i'.
constexpr char kCycle[][2] = {
    {'i', 's'}, {'s', 'd'}, {'d', 'b'}, {'b', 'i'}, {'n', 'r'}, {'r', 'n'},
    {'u', 'v'}, {'v', 'u'}, {'x', 'y'}, {'y', 'z'}, {'z', 'x'},
};

struct Shown {
  char letter;
  const char* format;
};

constexpr Shown kShown[] = {
    {'a', "Aff=%s"},   {'d', " Diag=%s"},  {'p', " Ptch=%s"}, {'c', " Call=%s"}, {'e', " Emrg=%s"},
    {'l', " Life=%s"}, {'n', " Neigh=%s"}, {'f', " Fmt=%s"},  {'s', " Scrl=%s"},
};

bool isOptionLetter(char letter) { return letter >= 'a' && letter <= 'z'; }

std::size_t slot(char letter) { return static_cast<std::size_t>(letter - 'a'); }

}  // namespace

char nextOptionValue(char code) {
  for (const auto& step : kCycle)
    if (step[0] == code) return step[1];
  return 'i';
}

const char* optionValueName(char code) {
  for (const ValueName& v : kValueNames)
    if (v.code == code) return v.name;
  return "???";
}

RunOptions::RunOptions() {
  values.fill('i');
  values[slot('l')] = 'x';
  values[slot('f')] = 'v';
  values[slot('s')] = 'r';
  buildText();
}

char RunOptions::get(char letter) const {
  return isOptionLetter(letter) ? values[slot(letter)] : 'i';
}

void RunOptions::cycle(char letter) {
  if (!isOptionLetter(letter)) return;
  values[slot(letter)] = nextOptionValue(values[slot(letter)]);
  buildText();
}

void RunOptions::buildText() {
  std::size_t used = 0;
  text[0] = '\0';
  for (const Shown& s : kShown) {
    if (used >= sizeof text - 1) break;
    const int n = std::snprintf(text + used, sizeof text - used, s.format, optionValueName(get(s.letter)));
    if (n < 0) break;
    used += static_cast<std::size_t>(n);
  }
}

RunOptions& runOptions() {
  static RunOptions options;
  return options;
}

namespace {
// Built before main, as the start-up order expects.
[[maybe_unused]] const RunOptions& builtAtStart = runOptions();
}  // namespace

}  // namespace ltr
