// The checks and questions before a conversion of the open file starts: a file and an output
// named, a range that holds, an output that is not the source, and leave to replace an existing
// output, which then goes to the trash so that a wrong Yes can be undone. The same for the row of
// chapter files.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "convert/conversion.h"

class QWidget;

namespace tarvex {

class ConversionController;
class MediaSession;

struct PreparedConversion {
    ConversionRequest request;
};

// The request for the session's range into its output file; none when a check failed (said to
// the user in a message over `window`) or a question was answered No.
std::optional<PreparedConversion> PrepareConversion(QWidget* window, const MediaSession& session,
                                                    const OutputFormat& format,
                                                    const ConversionController& conversion);

struct PreparedBatch {
    ConversionRequest base;
    std::vector<BatchItem> items;
    QString folder;
};

// Each chapter within the session's marks as a file in a folder the user picks; none when there
// is no such chapter, the user picked no folder or would not replace a file.
std::optional<PreparedBatch> PrepareChapterBatch(QWidget* window, const MediaSession& session,
                                                 const OutputFormat& format,
                                                 const ConversionController& conversion);

}  // namespace tarvex
