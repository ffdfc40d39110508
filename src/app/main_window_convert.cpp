// The main window's Convert command, the conversion's line and the output path; the class is in main_window.h.
#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>
#include <cmath>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/build_settings.h"
#include "app/control_names.h"
#include "app/conversion_checks.h"
#include "app/language_menu.h"
#include "app/output_format_menu.h"
#include "app/output_path.h"
#include "widgets/timeline_panel.h"
#include "dialogs/user_prompts.h"
#include "media/window_places.h"
#include "convert/clock_text.h"
#include "convert/existing_output.h"
#include "convert/media_probe.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "preview/dropped_file.h"
#include "preview/preview_window.h"
#include "settings/settings_store.h"
#include "widgets/seek_slider.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/language_apply.h"

namespace tarvex {

namespace {

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

// ---- Convert -----------------------------------------------------------------------------------

ConversionChecks MainWindow::Checks() {
    return {this, language_, session_, settings_, conversion_};
}

QString MainWindow::ConvertCaption(bool running) const {
    // The caption strings, which a language may leave empty: their English stands in then, for a
    // button without a caption cannot be found.
    return language_.GetDialogString(running ? IDC_BUTTON_STOP_CAPTION
                                             : IDC_BUTTON_CONVERT_CAPTION);
}

void MainWindow::SetConvertCaption(bool running) {
    static_cast<QPushButton*>(FindControl(this, IDC_BUTTON_CONVERT))
        ->setText(ConvertCaption(running));
}

void MainWindow::OnConvert() {
    switch (conversion_.CurrentState()) {
        case ConversionController::State::Running:
            conversion_.RequestStop();
            SetConvertCaption(false);
            FindControl(this, IDC_BUTTON_CONVERT)->setEnabled(MediaCommandsAvailable());
            return;
        case ConversionController::State::Stopping:
            // The stopped job is still finishing its file; start once it has.
            conversion_.StartAgainWhenIdle();
            return;
        case ConversionController::State::Idle:
            break;
    }
    TakeOutputFromBox();
    std::optional<ConversionJob> job = PrepareConversion(Checks(), outputFile_);
    if (job)
        StartJob(std::move(*job));
}

void MainWindow::OnConvertChapters() {
    std::optional<ConversionJob> job = PrepareChapterBatch(Checks(), outputFile_);
    if (job)
        StartJob(std::move(*job));
}

void MainWindow::StartJob(ConversionJob job) {
    if (!conversion_.Start(std::move(job))) {
        Prompts().ShowMessage(this, "can not begin thread!", QCoreApplication::applicationName(),
                              UserPrompts::Icon::None);
        return;
    }
    statusLine_->clear();
    shownResult_.reset();
    shownBatch_.reset();
    SetConvertCaption(true);
    AnnounceState(statusLine_,
                  language_.GetString(IDS_MESSAGE_CONVERTING).arg(conversion_.Job().output));
}

void MainWindow::ShowConversionMessage(const QString& text, bool warning) {
    Prompts().ShowMessageModeless(this, text,
                                  warning ? QStringLiteral("Warning") : QStringLiteral("Error"),
                                  warning ? UserPrompts::Icon::Warning : UserPrompts::Icon::Error);
}

void MainWindow::OnConversionFinished(ConversionResult result) {
    // What the program wrote itself it may later replace without a copy in the trash.
    for (const std::string& written : conversion_.Job().written)
        RememberWrittenFile(settings_, QFile::decodeName(written.c_str()));
    progress_->setValue(0);
    ShowProgressInTitle(-1);
    SetConvertCaption(false);
    FindControl(this, IDC_BUTTON_CONVERT)->setEnabled(MediaCommandsAvailable());
    ShowConversionResult(result);
    // A batch says its own end in the line of batchEnded.
    const ConversionJob& job = conversion_.Job();
    AnnounceConversionEnd(language_, statusLine_, IsFailure(result), job.IsBatch() ? QString() : job.output);
    emit conversionFinished();
}

void MainWindow::ShowConversionResult(ConversionResult result) {
    // A batch's own line says what it wrote; the line of a single file does not apply.
    const ConversionJob& job = conversion_.Job();
    const std::optional<double> seconds =
        job.IsBatch() ? std::nullopt : WavFileSeconds(LocalPath(job.output));
    shownResult_.reset();
    shownBatch_.reset();
    if (IsFailure(result) || result == ConversionResult::StoppedBeforeOutput || !seconds) {
        statusLine_->clear();
        return;
    }
    shownResult_ = result;
    const bool stopped = result == ConversionResult::Stopped;
    QString text = language_.GetString(stopped ? IDS_MESSAGE_CONVERT_STOPPED
                                                       : IDS_MESSAGE_CONVERT_DONE);
    // A format other than the source's is said: it explains a file's size.
    if (const QString format = DescribeChosenFormat(job.request.format, language_); !format.isEmpty())
        text += " (" + format + ")";
    // To the nearest second: 599.99994 s of audio is ten minutes, not 00:09:59.
    const QString length = QString::fromStdString(FormatClockText(std::llround(*seconds)));
    const QString link = language_.GetString(IDS_MESSAGE_OPEN_FOLDER);
    // The path gives way in its middle when the line is too short for all of it.
    const QFontMetrics metrics(statusLine_->font());
    const int room = statusLine_->width() -
                     metrics.horizontalAdvance(text.arg(length, QString()) + "  " + link) - 8;
    const QString path = metrics.elidedText(job.output, Qt::ElideMiddle, std::max(room, 40));
    statusLine_->setText(text.arg(length, path).toHtmlEscaped() + "&nbsp;&nbsp;<a href=\"" +
                         QUrl::fromLocalFile(QFileInfo(job.output).absolutePath()).toString() +
                         "\">" + link.toHtmlEscaped() + "</a>");
    statusLine_->setToolTip(job.output);
    AnnounceState(statusLine_, text.arg(length, job.output));
}

// How a chapter batch ended, with a link that opens its folder.
void MainWindow::ShowBatchEnded(const BatchEnd& end) {
    shownBatch_ = end;
    QString line = language_
                       .GetString(end.stopped ? IDS_MESSAGE_BATCH_STOPPED : IDS_MESSAGE_BATCH_DONE)
                       .arg(end.written)
                       .arg(end.total)
                       .arg(end.folder);
    if (!end.inHand.isEmpty())
        line += " " + language_.GetString(IDS_MESSAGE_BATCH_IN_HAND).arg(end.inHand);
    const QString link = language_.GetString(IDS_MESSAGE_OPEN_FOLDER);
    statusLine_->setText(line.toHtmlEscaped() + "&nbsp;&nbsp;<a href=\"" +
                         QUrl::fromLocalFile(QFileInfo(end.folder).absoluteFilePath()).toString() +
                         "\">" + link.toHtmlEscaped() + "</a>");
    statusLine_->setToolTip(line);
    AnnounceState(statusLine_, line);
}

void MainWindow::ShowProgressInTitle(int permille) {
    static const QRegularExpression kPercentPrefix(QStringLiteral("^\\d+% - "));
    QString title = windowTitle().remove(kPercentPrefix);
    if (permille >= 0 && IsConverting())
        title = QStringLiteral("%1% - ").arg(permille / 10) + title;
    setWindowTitle(title);
}

// ---- Output file -------------------------------------------------------------------------------

QString MainWindow::StoredOutputFile() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty()) {
        Prompts().ShowMessage(this, "Can not get My Music directory!", "Error",
                              UserPrompts::Icon::None);
    }
    return settings_.OutputFile();
}

void MainWindow::OnBrowse() {
    const QString chosen =
        Prompts().GetSaveFileName(this, language_.GetString(IDS_MESSAGE_BROWSE_CAPTION),
                                  BrowseFolderFor(outputFile_), "Wav file (*.wav)");
    if (chosen.isEmpty())
        return;
    SetOutputFile(WavPathFor(chosen));
    settings_.SetOutputFile(outputFile_);
}

void MainWindow::SetOutputFile(const QString& path) {
    outputFile_ = path;
    ShowOutputFile();
}

}  // namespace tarvex
