// Files named from outside the program: dropped on its windows, or given on its command line.
#pragma once

#include <QByteArray>
#include <QString>

class QMimeData;

namespace tarvex {

// A local file's name as the window can open it. The window's paths are Qt strings, which hold
// a name only when its bytes decode as UTF-8: Qt would turn any other byte into U+FFFD and so
// name another file. Such a name gives no path; `unreadableName` shows it with those bytes as
// \xHH.
struct LocalFileName {
    QString path;
    QString unreadableName;

    bool IsEmpty() const { return path.isEmpty() && unreadableName.isEmpty(); }
};

// The name given by the bytes of a path.
LocalFileName LocalFileNameFromBytes(const QByteArray& bytes);

// The first local file among the dragged items; empty when there is none (addresses, text).
LocalFileName DroppedLocalFile(const QMimeData* data);

// What the window says of a name it cannot open.
QString UnreadableNameMessage(const QString& unreadableName);

}  // namespace tarvex
