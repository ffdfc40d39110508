// Files dropped on the program's windows.
#pragma once

#include <QString>

class QMimeData;

namespace tarvex {

// The first local file among the dragged items; empty when there is none (addresses, text).
QString DroppedLocalFile(const QMimeData* data);

}  // namespace tarvex
