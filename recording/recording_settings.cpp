#include "recording/recording_settings.h"

namespace ltr {

const char* recordingExtension(RecordingFormat f) { return f == RecordingFormat::flac ? "flac" : "opus"; }

}  // namespace ltr
