// The checks and questions before a conversion of the open file starts: a file and an output
// named, a range that holds, an output that is not the source, and leave to replace an existing
// output, which then goes to the trash so that a wrong Yes can be undone. The same for the rows of
// chapter and segment files, and for the segments joined into one file.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "app/conversion_job.h"

class QWidget;

namespace tarvex {

class ConversionController;
class LanguageManager;
class MediaSession;
class SettingsStore;

// What the checks before a conversion read and where they ask: the open file, the settings with
// the output format, the controller (nothing starts while it is busy), the language of their
// questions and the window that owns them.
struct ConversionChecks {
    QWidget* window = nullptr;
    const LanguageManager& language;
    const MediaSession& session;
    SettingsStore& settings;
    const ConversionController& conversion;
};

// The job for the session's range into `output`, in the output format chosen in the settings;
// none when a check failed (said to the user in a message over the window) or a question was
// answered No.
std::optional<ConversionJob> PrepareConversion(const ConversionChecks& at, const QString& output);

// Each chapter within the session's marks as a file in a folder the user picks (remembered in
// the settings, first beside `output`); none when there is no such chapter, the user picked no
// folder or would not replace a file.
std::optional<ConversionJob> PrepareChapterBatch(const ConversionChecks& at, const QString& output);

// Each segment of the session's list as a file `NN - Name.wav` in a folder the user picks, in
// the list's order, with the chapter batch's rules; none without segments.
std::optional<ConversionJob> PrepareSegmentBatch(const ConversionChecks& at, const QString& output);

// The session's segments joined in the list's order into the one file `output`, each a named
// part (cue points at the joins with the markers choice), with the checks and the question of a
// single conversion; none without segments.
std::optional<ConversionJob> PrepareJoinedSegments(const ConversionChecks& at,
                                                   const QString& output);

}  // namespace tarvex
