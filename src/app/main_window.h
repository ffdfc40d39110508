// The main window and its commands: a view of the open file's model (the file, its marks, its
// preview) and of the conversion with its Convert/Stop button and progress bar, the output path,
// and the opening of the language menu. The model, the conversion, the menu's contents, the
// output-path rules and the icon live in files of their own; the window owns none of the state it
// shows but the output path.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <optional>

#include "app/conversion_controller.h"
#include "convert/chapters.h"
#include "media/media_session.h"

class QLabel;
class QMenu;
class QProgressBar;

namespace tarvex {

struct LocalFileName;

class SeekSlider;
class LanguageManager;
struct ConversionChecks;
class SettingsStore;
class SegmentListPanel;
class TimelinePanel;
class PreviewHost;
class PreviewWindow;

class MainWindow : public QDialog {
    Q_OBJECT
  public:
    // A view of `media` and `conversion`, which outlive it, in the texts of `language`, with
    // the preview `preview` hosts placed beside it; the output path and the window's own choices
    // are kept in `settings`.
    MainWindow(SettingsStore& settings, LanguageManager& language, MediaSession& media,
               ConversionController& conversion, PreviewHost& preview, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The eleven controls that need an open media file.
    void DisableMediaControls();
    void EnableMediaControls();

    // Starts opening `path` as the Open command does once a file is chosen, with the same
    // messages when it cannot be opened (the earlier file then stays open). Also the road of a
    // file named on the command line or dropped on a window.
    void OpenMediaPath(const QString& path);
    // Opens a file named from outside, or says why its name cannot be opened.
    void OpenMediaName(const LocalFileName& name);

    // The language popup menu.
    void ShowLanguageMenu(const QPoint& clientPoint);
    void SwitchLanguage(int id);

    // The stored output file, whose first default lies in the user's music folder.
    QString StoredOutputFile();

    // The help's first page for the executable in `executableFolder`.
    static QString HelpPageFor(const QString& executableFolder);

    // The Convert button's caption for a running (Stop) or an idle conversion.
    QString ConvertCaption(bool running) const;

    // Ends the window's work for a signal from outside, as the close box does but asking
    // nothing: a running conversion stops and finishes its file, the settings are stored.
    void EndForSignal();

    // True from the start of a conversion until its worker has finished the file.
    bool IsConverting() const { return conversion_.IsBusy(); }
    ConversionController& Conversion() { return conversion_; }
    // The open media file with its marks and its preview; this window shows it.
    MediaSession& Session() { return session_; }
    // The preview of the open media file; null when there is none.
    PreviewWindow* Preview() const;

    // The open media file, its marks and the audio stream Convert extracts.
    const QString& MediaFile() const { return session_.Path(); }
    MediaTime StartMark() const { return session_.StartMark(); }
    MediaTime EndMark() const { return session_.EndMark(); }
    int AudioStream() const { return session_.AudioStream(); }
    // The path Convert writes to, as last taken from its box, set by Browse or stored; the box
    // may show a typed path not taken yet.
    const QString& OutputFile() const { return outputFile_; }
    // The chapters of the open media file; empty without a file or chapters.
    const std::vector<Chapter>& Chapters() const { return session_.Chapters(); }
    // Sets both marks, as the Start Time and End Time buttons do.
    void SetMarks(MediaTime start, MediaTime end);
    // Sets the output path and shows it in its box, as a choice in Browse does.
    void SetOutputFile(const QString& path);

  signals:
    // A conversion's worker has finished its file and the window is idle again.
    void conversionFinished();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // A file dropped on the window opens as with Open Media File.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Tests reach the handlers of controls that a state leaves disabled.
    friend struct MainWindowTestAccess;

    // Commands.
    void OnConvert();
    void OnOpenMediaFile();
    void OnCloseMedia();
    void OnBrowse();
    void OnOpenHelp();
    // A page of the help in the browser, or a message saying why it cannot be shown.
    void OpenHelpPage(const QString& pageName);
    void OnHomepage();
    void OnAbout();
    void OnInterfaceFont();
    // Writes each chapter of the open file within the marks to a folder the user picks, one file
    // after the other with one progress and one Stop.
    void OnConvertChapters();
    // Each segment of the list to its own file in a folder the user picks, as the chapters are;
    // or all of them joined in the list's order into the output file.
    void OnConvertSegments();
    void OnConvertSegmentsJoined();
    // The open file's chapters join the segment list, in one step.
    void OnChaptersAsSegments();
    // The labels of a label file the user picks join the list; the list is written to one.
    void OnImportLabels();
    void OnExportLabels();
    void StartJob(ConversionJob job);
    void OnSliderReleased();
    // The Recent files submenu of `menu` lists the files opened last; picking one opens it as
    // Open does, or, when it is gone, takes it off the list and says so.
    void FillRecentFiles(QMenu* menu);
    void OpenRecentFile(int index);
    // Routes a menu command: the language commands first, then the window's own.
    void OnCommand(int id);
    void OnLanguageCommand(int id);

    // The view of the session: an opening under way (busy), the file opened, a file that could
    // not be opened, the file closed, the position reported, the marks.
    void ConnectSession();
    void ShowOpening(const QString& path);
    void ShowOpeningInTitle(bool opening);
    void ShowOpenedFile();
    void ShowOpenFailure(const QString& path, MediaSession::OpenFailure failure);
    void ShowClosed();
    void ShowBatchEnded(const BatchEnd& end);
    // A file is open and answered: the commands on it can run.
    bool MediaCommandsAvailable() const;
    void ShowPosition(MediaTime position, MediaTime length);
    void ShowMarks(MediaTime start, MediaTime end);
    // The box shows the output path as taken, dropping a typed path not taken.
    void ShowOutputFile();
    void SetInfoLine(const QString& text);
    // The output path from its box into the session.
    void TakeOutputFromBox();

    void InitializeControls();
    void ConnectCommands();
    void ShowConversionMessage(const QString& text, bool warning);
    void OnConversionFinished(ConversionResult result);
    // The line under the Convert button: what was written where, or nothing after a failure.
    void ShowConversionResult(ConversionResult result);
    void ApplyLanguageAndLayout();
    // "42% - " before the caption while converting; -1 takes it away.
    void ShowProgressInTitle(int permille);
    // Closing while a conversion writes its file would lose the file: refuse and say why.
    bool RefuseWhileConverting();
    // The close box's settings: the language and the output path.
    void StoreClosingSettings();
    void SetConvertCaption(bool running);
    // The checks before a conversion, asked over this window.
    ConversionChecks Checks();
    // The Convert button's tooltip names the output format chosen, when it is not the source's.
    void ShowChosenFormat();

    SettingsStore& settings_;
    LanguageManager& language_;
    MediaSession& session_;
    PreviewHost& previewHost_;
    ConversionController& conversion_;
    QString outputFile_;
    QProgressBar* progress_ = nullptr;
    QLabel* endTimeLabel_ = nullptr;
    QLabel* startTimeLabel_ = nullptr;
    QLabel* statusLine_ = nullptr;
    // What ShowOpeningInTitle added to the title, in the language of that moment.
    QString openingMark_;
    SeekSlider* slider_ = nullptr;
    // The waveform, the marks' handles and fields under the slider.
    TimelinePanel* timeline_ = nullptr;
    // The open file's segments, under the timeline.
    SegmentListPanel* segments_ = nullptr;
    QIcon icon_;
    // What the line under the Convert button tells of, to tell it again in another language.
    std::optional<ConversionResult> shownResult_;
    std::optional<BatchEnd> shownBatch_;
};

}  // namespace tarvex
