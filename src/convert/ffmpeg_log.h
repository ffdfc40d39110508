// FFmpeg's log, routed through the program: its lines never reach the terminal unless asked for,
// and the last error of each thread is kept so that a failure message can name its cause.
#pragma once

#include <string>

namespace tarvex {

// Installs the program's log handler in FFmpeg. With `verbose`, FFmpeg's lines from the
// information level up are printed on standard error as FFmpeg prints them; otherwise nothing is
// printed. Anything else in the process that installs its own handler (libmpv does when a player
// starts and when it ends) takes the log away again, so call this after such a change.
void RouteFfmpegLog(bool verbose);

// Forgets the error kept for the calling thread.
void ClearFfmpegCause();

// The last error FFmpeg logged on the calling thread since ClearFfmpegCause, as "component:
// text" ("wmav2: Input packet size too small (146 < 743)"); empty when there was none.
std::string LastFfmpegCause();

}  // namespace tarvex
