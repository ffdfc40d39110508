// The checks and questions before a conversion of the open file starts: a file and an output
// named, a range that holds, an output that is not the source, and leave to replace an existing
// output, which then goes to the trash so that a wrong Yes can be undone. The same for the row of
// chapter files.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "app/conversion_job.h"

class QWidget;

namespace tarvex {

class ConversionController;
class MediaSession;
class SettingsStore;

// The job for the session's range into `output`, in the output format chosen in `settings`;
// none when a check failed (said to the user in a message over `window`) or a question was
// answered No.
std::optional<ConversionJob> PrepareConversion(QWidget* window, const MediaSession& session,
                                               const QString& output, SettingsStore& settings,
                                               const ConversionController& conversion);

// Each chapter within the session's marks as a file in a folder the user picks (remembered in
// `settings`, first beside `output`); none when there is no such chapter, the user picked no
// folder or would not replace a file.
std::optional<ConversionJob> PrepareChapterBatch(QWidget* window, const MediaSession& session,
                                                 const QString& output, SettingsStore& settings,
                                                 const ConversionController& conversion);

}  // namespace tarvex
