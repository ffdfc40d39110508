// What the main window tests share: the program as main() builds it with scripted answers,
// media made once per run, and the ways a user reaches the window's controls and menus.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/build_settings.h"
#include "app/main_window.h"
#include "app/output_format_menu.h"
#include "app/output_path.h"
#include "app/window_program.h"
#include "convert/clock_text.h"
#include "convert/media_probe.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "main_window_test_access.h"
#include "preview/preview_window.h"
#include "support/media_fixture.h"
#include "support/scripted_prompts.h"
#include "support/signal_wait.h"
#include "widgets/seek_slider.h"
#include "widgets/segment_list_panel.h"
#include "widgets/timeline_panel.h"

namespace tarvex::window_test {

inline constexpr MediaTime kSecond = kUnitsPerSecond;
inline constexpr int kMediaControls[] = {
    IDC_BUTTON_CONVERT, IDC_SLIDER_POSITION,   IDC_BUTTON_PLAY,     IDC_BUTTON_PAUSE,
    IDC_BUTTON_STOP,    IDC_BUTTON_START_TIME, IDC_BUTTON_END_TIME, IDC_EDIT_OUTPUT_FILE,
    IDC_BUTTON_BROWSE,  IDC_STATIC_START_TIME, IDC_STATIC_END_TIME};

class MainWindowTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=6:r=44100:a=0.3", "-ac", "2", "-c:a",
                      "flac", *media_ / "short.flac"});
        // Long enough to be still converting whatever the test does meanwhile.
        test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "10800", "-c:a", "flac",
                      *media_ / "long.flac"});
        std::ofstream(*media_ / "notes.txt") << "not media\n";
        test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=6", "-f", "lavfi", "-i",
                      "sine=f=440:d=6", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                      "-shortest", *media_ / "clip.mp4"});
        test::Ffmpeg({"-i", *media_ / "clip.mp4", "-an", "-c:v", "copy", *media_ / "silent.mp4"});
    }
    static void TearDownTestSuite() { delete media_; }

    void SetUp() override {
        program_ = std::make_unique<WindowProgram>();
        HearLanguageMessages();
        QString language = "english";
        program_->Language().Initialize(program_->Language().GetProgramFolder(), language);
        // Every test starts from the source's format, whatever a test before it chose.
        for (const char* key : {"output_bits", "output_rate", "output_channels"})
            program_->Settings().WriteString("Option", key, "source");
        program_->Settings().WriteString("Option", "recent_files", QString());
        window_ = &program_->MakeWindow();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }

    void TearDown() override {
        if (window_ && window_->IsConverting()) {
            window_->Conversion().RequestStop();
            WaitForConversion();
        }
        EndProgram();
    }

    static std::string Media(const char* name) { return *media_ / name; }
    QPushButton* Button(int id) { return static_cast<QPushButton*>(FindControl(window_, id)); }
    SeekSlider* Slider() {
        return static_cast<SeekSlider*>(FindControl(window_, IDC_SLIDER_POSITION));
    }
    QProgressBar* Progress() {
        return static_cast<QProgressBar*>(FindControl(window_, IDC_PROGRESS_CONVERT));
    }
    QString Text(int id) {
        QWidget* control = FindControl(window_, id);
        if (auto* label = qobject_cast<QLabel*>(control))
            return label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            return edit->text();
        return static_cast<QPushButton*>(control)->text();
    }
    // Opens through the Open command and waits until the file has opened or failed to.
    void Open(const std::string& path) {
        prompts_.openAnswers.push_back(QString::fromStdString(path));
        Button(IDC_STATIC_INPUT_FILE)->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window_->Session().CurrentState() != MediaSession::State::Opening; },
            20000));
    }
    void TypeOutput(const std::string& path) {
        static_cast<QLineEdit*>(FindControl(window_, IDC_EDIT_OUTPUT_FILE))
            ->setText(QString::fromStdString(path));
    }
    // The line below the Convert button: the only label with a link.
    QString StatusLine() const {
        QString shown;
        for (const QLabel* label : window_->findChildren<QLabel*>()) {
            if (label->text().contains("<a href"))
                shown += label->text();
        }
        return shown;
    }
    // Converts `media` over the existing `output`, answering Yes to the question, and waits for
    // the finished file.
    void ConvertOverExisting(const std::string& media, const std::string& output) {
        Open(media);
        TypeOutput(output);
        prompts_.yesNoAnswers = {true};
        Button(IDC_BUTTON_CONVERT)->click();
        ASSERT_TRUE(WaitForConversion());
        test::ExpectConsistentHeader(test::ReadWav(output));
    }
    // Until the conversion has ended and the window has shown its end. Not by waiting for the
    // next conversionFinished: a short one may have ended already, in events run by the press
    // that started it.
    bool WaitForConversion() {
        return QTest::qWaitFor([&] { return !window_->IsConverting(); }, 120000);
    }
    std::vector<QString> MessageTexts() const {
        std::vector<QString> texts;
        for (const auto& m : prompts_.messages)
            texts.push_back(m.text);
        return texts;
    }
    QString Stored(const char* section, const char* key) {
        return program_->Settings().ReadString(section, key, "<none>");
    }

    static inline test::TempDir* media_ = nullptr;
    test::TempDir dir_;
    test::ScriptedPrompts prompts_;
    // The program as main() builds it, and its main window.
    std::unique_ptr<WindowProgram> program_;
    MainWindow* window_ = nullptr;
    void EndProgram() {
        window_ = nullptr;
        program_.reset();
    }
    // The program started again, as by the user: what it stored is what the next one reads, the
    // language included; or the language `language` of the language files in `folder`.
    void StartAgain(const QString& folder = {}, QString language = {}) {
        EndProgram();
        program_ = std::make_unique<WindowProgram>();
        HearLanguageMessages();
        if (folder.isEmpty())
            program_->RestoreLanguage();
        else
            program_->Language().Initialize(folder, language);
        window_ = &program_->MakeWindow();
    }
    void HearLanguageMessages() {
        program_->Language().SetMessageHandler([this](const QString& text, const QString& caption) {
            prompts_.messages.push_back({text, caption, false});
        });
    }
    LanguageManager& Language() { return program_->Language(); }
};

// Waits until the conversion has reported at least `permille`. The steps are taken from the
// signal as they come: where the GUI thread is slower than the worker (under a sanitizer), one
// pass of its event loop can handle a whole run's steps and its end, and a test that polls the
// bar finds it back at 0.
inline bool WaitForProgress(QSignalSpy& progress, int permille) {
    const auto reached = [&] {
        return std::any_of(progress.begin(), progress.end(), [&](const QList<QVariant>& step) {
            return step.at(0).toInt() >= permille;
        });
    };
    while (!reached()) {
        if (!progress.wait(60000))
            return false;
    }
    return true;
}

// The items of the shown popup: texts with a "*" for a check mark, submenus in brackets.
inline QStringList Describe(QMenu* menu) {
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            items << action->text() + " [" + Describe(action->menu()).join(", ") + "]";
        } else {
            items << action->text() + (action->isChecked() ? "*" : "");
        }
    }
    return items;
}

inline QAction* FindItem(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu() != nullptr) {
            if (QAction* found = FindItem(action->menu(), text))
                return found;
        }
    }
    return nullptr;
}

// Waits until `done` holds, letting the window and the player run meanwhile.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

}  // namespace tarvex::window_test
