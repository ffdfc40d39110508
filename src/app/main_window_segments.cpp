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
QString DialogTitle(const LanguageManager& language, int commandId) {
    // The dots tell that a menu item opens a dialog; in the dialog's own title they would be out
    // of place.
    return language.GetMenuText(commandId).remove(QStringLiteral("..."));
}

// ";;" parts the filters in Qt's file dialogs. The second one, "*", admits label files with any
// ending.
QString LabelFilter(const LanguageManager& language) {
    return language.GetString(IDS_SEGMENT_LABEL_FILTER) + QStringLiteral(";;*");
}

}  // namespace

void MainWindow::OnConvertSegments() {
    // An empty result means there is nothing to start. This holds for the joined segments too.
    std::optional<ConversionJob> job = PrepareSegmentBatch(Checks(), outputFile_);
    if (job)
        StartJob(std::move(*job));
}

void MainWindow::OnConvertSegmentsJoined() {
    // As in OnConvert, the output box is read before outputFile_ is used, so a path just typed
    // there counts.
    TakeOutputFromBox();
    std::optional<ConversionJob> job = PrepareJoinedSegments(Checks(), outputFile_);
    if (job)
        StartJob(std::move(*job));
}

void MainWindow::OnChaptersAsSegments() {
    std::vector<Segment> segments;
    for (const Chapter& chapter : session_.Chapters()) {
        // simplified() trims the title and folds runs of white space, so a title of blanks alone
        // counts as empty and gets a default name.
        QString name = QString::fromStdString(chapter.title).simplified();
        if (name.isEmpty()) {
            // The session's list does not grow until the loop is over, so the number adds both
            // lists. With 2 segments there already and one chapter collected, an untitled second
            // chapter becomes number 4.
            name = language_.GetString(IDS_SEGMENT_DEFAULT_NAME)
                       .arg(static_cast<int>(session_.Segments().size() + segments.size()) + 1);
        }
        segments.push_back({name, chapter.start, chapter.end});
    }
    // Appended in one call, after the loop, which also keeps the count above right.
    session_.AppendSegments(segments);
}

void MainWindow::OnImportLabels() {
    if (session_.Path().isEmpty())
        return;
    const QString path =
        Prompts().GetOpenFileName(this, DialogTitle(language_, IDM_IMPORT_LABELS), {LabelFilter(language_)},
                                  QFileInfo(session_.Path()).absolutePath());
    if (path.isEmpty())
        return;
    const LabelFileContent content = ReadLabelFile(QFile::encodeName(path).toStdString());
    // An error anywhere in the file stops the import before anything is appended, so the segment
    // list stays as it was.
    if (content.error) {
        // The reader's words start with the line ("line 3: ...").
        Prompts().ShowMessage(this,
                              language_.GetString(IDS_SEGMENT_LABEL_UNREADABLE) + " " +
                                  path + "\n" + QString::fromStdString(*content.error),
                              language_.GetString(IDS_MESSAGE_ERROR),
                              UserPrompts::Icon::Error);
        return;
    }
    // The duration lets labels be measured against the open file. Those left out are only counted
    // in skipped; the usable ones are appended before the warning is shown.
    const LabelSegments read = SegmentsOfLabels(content.labels, session_.Duration());
    session_.AppendSegments(read.segments);
    if (read.skipped > 0) {
        Prompts().ShowMessage(this,
                              language_.GetString(IDS_SEGMENT_LABELS_SKIPPED)
                                  .arg(read.skipped),
                              language_.GetString(IDS_MESSAGE_WARNING),
                              UserPrompts::Icon::Warning);
    }
}

void MainWindow::OnExportLabels() {
    if (session_.Segments().empty())
        return;
    const QFileInfo media(session_.Path());
    // Suggests the media file's folder and name with a new ending: completeBaseName drops only the
    // last suffix, so talk.part1.mp4 gives talk.part1.txt.
    const QString path = Prompts().GetSaveFileName(
        this, DialogTitle(language_, IDM_EXPORT_LABELS),
        media.absolutePath() + "/" + media.completeBaseName() + ".txt", LabelFilter(language_));
    if (path.isEmpty())
        return;
    // The writer returns its error's words, or nothing when the file was written; success is not
    // announced.
    if (const std::optional<std::string> error = WriteLabelFile(
            QFile::encodeName(path).toStdString(), SegmentLabels(session_.Segments()))) {
        Prompts().ShowMessage(this,
                              language_.GetString(IDS_SEGMENT_LABEL_UNWRITTEN) + " " +
                                  path + "\n" + QString::fromStdString(*error),
                              language_.GetString(IDS_MESSAGE_ERROR),
                              UserPrompts::Icon::Error);
    }
}

}  // namespace tarvex
