// One conversion of the window program as a whole: what it writes, from where, in which format
// and where an old file goes. Prepared by the checks before a run (conversion_checks.h), owned
// by the controller from its start to its end; the window only shows it.
#pragma once

#include <QMetaType>
#include <QString>
#include <vector>

#include "convert/conversion.h"

namespace tarvex {

struct ConversionJob {
    // The single file's request, or the input, track, format and replace rules of a batch. The
    // format and the trash rule (replaceHooks) travel inside it.
    ConversionRequest request;
    // The files of a chapter batch, written in a row with one progress; empty for one file.
    std::vector<BatchItem> items;
    // The file written, or the batch's folder, as the user named it.
    QString output;
    // Set by the controller once the job has ended: the files it wrote, whole or up to a stop.
    std::vector<std::string> written = {};

    bool IsBatch() const { return !items.empty(); }
};

// How a batch ended where it ended as the user asked: done, or stopped.
struct BatchEnd {
    bool stopped = false;
    int written = 0;
    int total = 0;
    QString folder;
    // The file that holds only the audio converted until the stop; empty when there is none.
    QString inHand;
};

}  // namespace tarvex

Q_DECLARE_METATYPE(tarvex::BatchEnd)
