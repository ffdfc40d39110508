// The main window and its commands: the open media file, the time marks, the output path, the
// conversion with its Convert/Stop button and progress bar, the transport of the preview, and
// the opening of the language menu. The menu's contents, the output-path rules, the icon and the
// conversion's worker live in files of their own beside it.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <memory>
#include <optional>

#include "app/conversion_controller.h"
#include "convert/media_framework.h"
#include "convert/chapters.h"
#include "convert/pcm_format.h"

class QLabel;
class QMenu;
class QProgressBar;

namespace tarvex {

class SeekSlider;
class TimelinePanel;
class PreviewWindow;

class MainWindow : public QDialog {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The eleven controls that need an open media file.
    bool DisableMediaControls();
    bool EnableMediaControls();
    // true: the output path and the info line from their controls into the members; false: the
    // members into the controls.
    void TransferFields(bool fromControls);

    // Commands.
    void OnConvert();
    void OnOpenMediaFile();
    // Opens `path` as the Open command does once a file is chosen, with the same messages when
    // it cannot be opened (the earlier file then stays open). Also the road of a file named on
    // the command line or dropped on a window.
    bool OpenMediaPath(const QString& path);
    void OnCloseMedia();
    void OnBrowse();
    void OnOpenHelp();
    void OnHomepage();
    void OnAbout();
    void OnInterfaceFont();
    // Writes each chapter of the open file within the marks to a folder the user picks, one file
    // after the other with one progress and one Stop.
    void OnConvertChapters();
    void OnStartTime();
    void OnEndTime();
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnSliderReleased();
    void OnPreviewPosition();
    // Routes a menu command: the language commands first, then the window's own.
    void OnCommand(int id);

    // The language popup menu.
    void ShowLanguageMenu(const QPoint& clientPoint);
    // A command of the Language submenu switches the language; other commands are left alone.
    void OnLanguageCommand(int id);
    void SwitchLanguage(int id);

    // The duration and audio tracks of `path` from one open; no duration when it cannot be probed.
    static MediaProbe Probe(const QString& path);
    // The stored path, whose first default lies in the user's music folder.
    QString StoredPathInFolder(const QString& section, const QString& key);

    // The help's first page for the executable in `executableFolder`.
    static QString HelpPageFor(const QString& executableFolder);

    // The Convert button's caption for a running (Stop) or an idle conversion.
    static QString ConvertCaption(bool running);

    bool CreatePreviewPlayer(const QString& path);
    bool DestroyPreviewPlayer();
    // Seeks the preview to the fraction p / 600 of its length; false without a polled player.
    bool SeekFromSlider(int p);

    // Ends the window's work for a signal from outside, as the close box does but asking
    // nothing: a running conversion stops and finishes its file, the settings are stored.
    void EndForSignal();

    // True from the start of a conversion until its worker has finished the file.
    bool IsConverting() const { return conversion_->IsBusy(); }
    ConversionController& Conversion() { return *conversion_; }
    // The preview of the open media file; null when there is none.
    PreviewWindow* Preview() const { return preview_.get(); }

    // The open media file, its marks and the audio stream Convert extracts; the output path as
    // last taken from its box.
    const QString& MediaFile() const { return mediaFile_; }
    MediaTime StartMark() const { return startMark_; }
    MediaTime EndMark() const { return endMark_; }
    int AudioStream() const { return audioStream_; }
    const QString& OutputFile() const { return outputFile_; }
    // The format Convert writes, as chosen in the Output format submenu.
    const OutputFormat& ChosenOutputFormat() const { return outputFormat_; }
    // The chapters of the open media file; empty without a file or chapters.
    const std::vector<Chapter>& Chapters() const { return chapters_; }
    // Sets both marks and shows them, as the Start Time and End Time buttons do.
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
    void ShowMarkLabel(QLabel* label, MediaTime time);

    ConversionController* conversion_ = nullptr;
    std::unique_ptr<PreviewWindow> preview_;
    QProgressBar* progress_ = nullptr;
    QLabel* endTimeLabel_ = nullptr;
    QLabel* startTimeLabel_ = nullptr;
    QLabel* statusLine_ = nullptr;
    SeekSlider* slider_ = nullptr;
    // The waveform, the marks' handles and fields under the slider.
    TimelinePanel* timeline_ = nullptr;
    QString info_;
    QString outputFile_;
    QIcon icon_;
    MediaTime startMark_ = 0;
    MediaTime endMark_ = 0;
    QString mediaFile_;
    int durationSeconds_ = 0;
    int sliderPosition_ = 0;
    // The audio stream Convert extracts: the file's default one until the preview's Audio track
    // menu picks another; -1 without a file.
    int audioStream_ = -1;
    MediaTime duration_ = 0;
    // The output of the running or last conversion, and where the file it replaces went in the
    // trash (empty when it did not).
    QString convertingTo_;
    QString trashedOutput_;
    OutputFormat outputFormat_;
    std::vector<Chapter> chapters_;
};

}  // namespace tarvex
