// The end of a file input played at real pace (edges:FILE, audio:FILE,
// audio:- once its writer closes). Nothing more will come from it, so the
// loops say so on screen instead of carrying on as if the site went quiet.
#pragma once

#include <string>

namespace ltr {

// Capture threads: `name` is how the screen calls the input ("audio:x.flac").
void noteInputEnded(const std::string& name);

// The name of the input that ended first, or empty. Cheap while nothing ended.
std::string endedInput();

// Tests: forget an ended input.
void clearEndedInput();

// "audio:" + the last part of `path`, so the name fits a screen row.
std::string shortInputName(const std::string& prefix, const std::string& path);

}  // namespace ltr
