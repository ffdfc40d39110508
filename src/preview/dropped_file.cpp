#include "preview/dropped_file.h"

#include <QMimeData>
#include <QUrl>

namespace tarvex {

QString DroppedLocalFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        // Only local files: the program opens nothing over the network.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    }
    return {};
}

}  // namespace tarvex
