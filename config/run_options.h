// The options changed at run time by one key each: where each kind of
// tracker event is logged, the ID format and the detail log's direction.
#pragma once

#include <array>

namespace ltr {

class RunOptions {
 public:
  // All 'i', then Life 'x', Fmt 'v' (hexadecimal), Scrl 'r'; the text built.
  RunOptions();

  // The value code of the option of a lower-case letter ('i' for any other character).
  char get(char letter) const;
  // Moves the option to its next value in its family's cycle; rebuilds the text.
  void cycle(char letter);
  // Rebuilds text from values.
  void buildText();
  // True while IDs are shown in hexadecimal (Fmt = 'v').
  bool hexIds() const { return get('f') == 'v'; }

  char text[100] = {};
  std::array<char, 26> values{};  // option of letter L at L - 'a'; written directly by the system file reader
};

// The program's one instance.
RunOptions& runOptions();

// The value that follows a code in its cycle.
char nextOptionValue(char code);
// The three-letter name shown for a value code ("???" for unknown codes).
const char* optionValueName(char code);

}  // namespace ltr
