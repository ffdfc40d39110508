#include "preview/dropped_file.h"

#include <QFile>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>

namespace tarvex {

namespace {

// The bytes of a name with each one that is no part of valid UTF-8 written \xHH.
QString EscapedName(const QByteArray& bytes) {
    QString shown;
    qsizetype i = 0;
    while (i < bytes.size()) {
        // The longest valid UTF-8 run from here, one byte escaped where there is none.
        qsizetype end = bytes.size();
        while (end > i && !QUtf8StringView(bytes.constData() + i, end - i).isValidUtf8())
            --end;
        if (end > i) {
            shown += QString::fromUtf8(bytes.constData() + i, end - i);
            i = end;
        } else {
            shown += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16,
                                                 QLatin1Char('0'));
            ++i;
        }
    }
    return shown;
}

}  // namespace

LocalFileName LocalFileNameFromBytes(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    if (QUtf8StringView(bytes).isValidUtf8())
        return {QFile::decodeName(bytes), {}};
    return {{}, EscapedName(bytes)};
}

LocalFileName DroppedLocalFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        // Only local files: the program opens nothing over the network. The address keeps the
        // name's bytes percent-encoded; toLocalFile would decode them as UTF-8 whatever they are.
        if (url.isLocalFile()) {
            const LocalFileName name = LocalFileNameFromBytes(
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
            if (!name.IsEmpty())
                return name;
        }
    }
    return {};
}

QString UnreadableNameMessage(const QString& unreadableName) {
    return QStringLiteral(
               "The name of this file is not valid UTF-8, so the window cannot open it:\n%1\n"
               "Rename it (for example with convmv), or convert it with tarvex-convert, which "
               "takes any name.")
        .arg(unreadableName);
}

}  // namespace tarvex
