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

// The job for the session's range into `output`, in the output format chosen in `settings`;
// none when a check failed (said to the user in a message over `window`) or a question was
// answered No.
std::optional<ConversionJob> PrepareConversion(QWidget* window, const LanguageManager& language,
    const MediaSession& session,
                                               const QString& output, SettingsStore& settings,
                                               const ConversionController& conversion);

// Each chapter within the session's marks as a file in a folder the user picks (remembered in
// `settings`, first beside `output`); none when there is no such chapter, the user picked no
// folder or would not replace a file.
std::optional<ConversionJob> PrepareChapterBatch(QWidget* window, const LanguageManager& language,
    const MediaSession& session,
                                                 const QString& output, SettingsStore& settings,
                                                 const ConversionController& conversion);

// Each segment of the session's list as a file `NN - Name.wav` in a folder the user picks, in
// the list's order, with the chapter batch's rules; none without segments.
std::optional<ConversionJob> PrepareSegmentBatch(QWidget* window, const LanguageManager& language,
    const MediaSession& session,
                                                 const QString& output, SettingsStore& settings,
                                                 const ConversionController& conversion);

// The session's segments joined in the list's order into the one file `output`, each a named
// part (cue points at the joins with the markers choice), with the checks and the question of a
// single conversion; none without segments.
std::optional<ConversionJob> PrepareJoinedSegments(QWidget* window, const LanguageManager& language,
    const MediaSession& session,
                                                   const QString& output, SettingsStore& settings,
                                                   const ConversionController& conversion);

}  // namespace tarvex
