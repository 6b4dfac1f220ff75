// Reading the settings from the environment and the TRACKENV file, and the
// screen set-up that follows it.
#pragma once

#include "config/settings.h"
#include "console/colors.h"

namespace ltr {

// Adds each KEY=value line of the TRACKENV file to the process environment
// (the file wins over variables set before; KEY= removes the key), then fills
// the flags, priorities and colours. Ends the program on any error: 1 for a
// file that cannot be opened or a bad value, 33 for a bad line.
void readEnvironment(ProgramSettings& settings, ScreenColors& colors);

// The TRACKENV step alone (step 1 of readEnvironment).
void readEnvironmentFile();
// The flags, priorities and colours alone (step 2).
void readProgramKeys(ProgramSettings& settings, ScreenColors& colors);

// Opens the console if none is installed, asks for 43 rows (exit 1 with
// "Failed to set video modes.\n" on 0), hides the cursor, turns wrap off,
// saves the old background, sets the configured one and clears the screen.
void setUpScreen(ProgramSettings& settings, const ScreenColors& colors);

// The screen as shutdown leaves it: underline cursor, wrap on, 25 rows, the
// saved background.
void restoreScreen(const ProgramSettings& settings);

}  // namespace ltr
