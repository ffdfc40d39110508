// The main window's commands on the segment list: its files, its label files, the chapters that
// join it; the class is in main_window.h.
#include "app/main_window.h"

#include <QFile>
#include <QFileInfo>

#include "app/conversion_checks.h"
#include "convert/label_file.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "media/segment_labels.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/user_prompts.h"

namespace tarvex {
namespace {

// A menu item's text as the title of the dialog it opens.
QString DialogTitle(int commandId) {
    return g_languageManager.GetMenuText(commandId).remove(QStringLiteral("..."));
}

QString LabelFilter() {
    return g_languageManager.GetString(IDS_SEGMENT_LABEL_FILTER) + QStringLiteral(";;*");
}

}  // namespace

void MainWindow::OnConvertSegments() {
    std::optional<ConversionJob> job = PrepareSegmentBatch(this, session_, outputFile_, settings_,
                                                           conversion_);
    if (job)
        StartJob(std::move(*job));
}

void MainWindow::OnConvertSegmentsJoined() {
    TakeOutputFromBox();
    std::optional<ConversionJob> job = PrepareJoinedSegments(this, session_, outputFile_,
                                                             settings_, conversion_);
    if (job)
        StartJob(std::move(*job));
}

void MainWindow::OnChaptersAsSegments() {
    std::vector<Segment> segments;
    for (const Chapter& chapter : session_.Chapters()) {
        QString name = QString::fromStdString(chapter.title).simplified();
        if (name.isEmpty()) {
            name = g_languageManager.GetString(IDS_SEGMENT_DEFAULT_NAME)
                       .arg(static_cast<int>(session_.Segments().size() + segments.size()) + 1);
        }
        segments.push_back({name, chapter.start, chapter.end});
    }
    session_.AppendSegments(segments);
}

void MainWindow::OnImportLabels() {
    if (session_.Path().isEmpty())
        return;
    const QString path =
        Prompts().GetOpenFileName(this, DialogTitle(IDM_IMPORT_LABELS), {LabelFilter()},
                                  QFileInfo(session_.Path()).absolutePath());
    if (path.isEmpty())
        return;
    const LabelFileContent content = ReadLabelFile(QFile::encodeName(path).toStdString());
    if (content.error) {
        // The reader's words start with the line ("line 3: ...").
        Prompts().ShowMessage(this,
                              g_languageManager.GetString(IDS_SEGMENT_LABEL_UNREADABLE) + " " +
                                  path + "\n" + QString::fromStdString(*content.error),
                              g_languageManager.GetString(IDS_MESSAGE_ERROR),
                              UserPrompts::Icon::Error);
        return;
    }
    const LabelSegments read = SegmentsOfLabels(content.labels, session_.Duration());
    session_.AppendSegments(read.segments);
    if (read.skipped > 0) {
        Prompts().ShowMessage(this,
                              g_languageManager.GetString(IDS_SEGMENT_LABELS_SKIPPED)
                                  .arg(read.skipped),
                              g_languageManager.GetString(IDS_MESSAGE_WARNING),
                              UserPrompts::Icon::Warning);
    }
}

void MainWindow::OnExportLabels() {
    if (session_.Segments().empty())
        return;
    const QFileInfo media(session_.Path());
    const QString path = Prompts().GetSaveFileName(
        this, DialogTitle(IDM_EXPORT_LABELS),
        media.absolutePath() + "/" + media.completeBaseName() + ".txt", LabelFilter());
    if (path.isEmpty())
        return;
    if (const std::optional<std::string> error = WriteLabelFile(
            QFile::encodeName(path).toStdString(), SegmentLabels(session_.Segments()))) {
        Prompts().ShowMessage(this,
                              g_languageManager.GetString(IDS_SEGMENT_LABEL_UNWRITTEN) + " " +
                                  path + "\n" + QString::fromStdString(*error),
                              g_languageManager.GetString(IDS_MESSAGE_ERROR),
                              UserPrompts::Icon::Error);
    }
}

}  // namespace tarvex
