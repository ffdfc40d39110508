// The main window fits the screen's work area at every interface font size the font dialog offers
// up to 20 points, in every shipped language, on a laptop's and a desktop's screen with a task
// bar: every control inside the window, none over another, no text cut.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <ostream>
#include <string>
#include <tuple>

#include "app/main_window.h"
#include "app/window_program.h"
#include "i18n/language_manager.h"
#include "media/window_places.h"
#include "settings/settings_store.h"
#include "support/dialog_checks.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/language_apply.h"
#include "widgets/timeline_panel.h"

namespace tarvex {
namespace {

// A task bar along one edge, and a window manager's title bar and borders.
constexpr int kTaskBar = 30;
const QSize kFrame(16, 48);

struct Screen {
    const char* name;
    QSize size;
};
const Screen kScreens[] = {{"1366x768", {1366, 768}}, {"1920x1080", {1920, 1080}}};
void PrintTo(const Screen& screen, std::ostream* os) {
    *os << screen.name;
}

// Two controls share more than the pixel that rounding their edges may give.
bool Overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.width() > 1 && common.height() > 1;
}

class WindowFitTest : public testing::TestWithParam<std::tuple<Screen, int>> {};

TEST_P(WindowFitTest, EveryShippedLanguageFitsTheWorkArea) {
    const auto& [screen, pointSize] = GetParam();
    ASSERT_TRUE(QFontDatabase::standardSizes().contains(pointSize));
    const QSize room = screen.size - QSize(0, kTaskBar) - kFrame;
    QString english = QStringLiteral("english");
    LanguageManager catalogue;
    ASSERT_TRUE(catalogue.Initialize(catalogue.GetProgramFolder(), english));
    ASSERT_EQ(catalogue.GetLanguageCount(), 6);
    for (int i = 0; i < catalogue.GetLanguageCount(); ++i) {
        QString language = catalogue.GetLanguageName(i);
        SCOPED_TRACE(language.toStdString() + " at " + std::to_string(pointSize) + " pt");
        WindowProgram program;
        LanguageManager& languages = program.Language();
        ASSERT_TRUE(languages.Initialize(languages.GetProgramFolder(), language));
        QFont font = languages.GetFont().value_or(QApplication::font());
        font.setPointSize(pointSize);
        languages.SetFont(font);

        MainWindow& window = program.MakeWindow();
        SetDialogRoom(&window, room);
        FitDialogToTexts(&window);
        EXPECT_LE(window.width(), room.width());
        EXPECT_LE(window.height(), room.height());
        test::ExpectNoTextCut(window);
        // The chosen size reaches every control that shows a text or data, the template's and
        // the timeline's alike.
        const int chosenPixels = QFontInfo(font).pixelSize();
        for (const QWidget* control : window.findChildren<QWidget*>()) {
            if (!control->isWindow() && (qobject_cast<const QLabel*>(control) != nullptr ||
                                         qobject_cast<const QAbstractButton*>(control) != nullptr ||
                                         qobject_cast<const QLineEdit*>(control) != nullptr)) {
                EXPECT_EQ(QFontInfo(control->font()).pixelSize(), chosenPixels)
                    << control->metaObject()->className() << " "
                    << control->objectName().toStdString();
            }
        }
        QList<const QWidget*> shown;
        for (const QObject* child : window.children()) {
            const auto* control = qobject_cast<const QWidget*>(child);
            if (control != nullptr && !control->isHidden() && ControlUnits(control))
                shown.append(control);
        }
        for (qsizetype a = 0; a < shown.size(); ++a) {
            for (qsizetype b = a + 1; b < shown.size(); ++b) {
                EXPECT_FALSE(Overlap(shown[a]->geometry(), shown[b]->geometry()))
                    << shown[a]->objectName().toStdString() << " over "
                    << shown[b]->objectName().toStdString();
            }
        }
        // What gave way still shows what it holds: the waveform strip and its fields, the
        // conversion's line of text.
        const auto* timeline = window.findChild<TimelinePanel*>();
        ASSERT_NE(timeline, nullptr);
        EXPECT_GE(timeline->height(), timeline->minimumSizeHint().height());
        const auto* status = window.findChild<QLabel*>(QStringLiteral("statusLine"));
        ASSERT_NE(status, nullptr);
        EXPECT_GE(status->height(), status->fontMetrics().height());
    }
}

// A larger font chosen while the window shows near the screen's corner: it grows, and moves so
// that it stays on the screen.
TEST(ShownWindowFitTest, GrowingNearTheScreensCornerItStaysOnTheWorkArea) {
    QString english = QStringLiteral("english");
    WindowProgram program;
    LanguageManager& languages = program.Language();
    ASSERT_TRUE(languages.Initialize(languages.GetProgramFolder(), english));
    MainWindow& window = program.MakeWindow();
    const QRect area = window.screen()->availableGeometry();
    window.move(area.right() - window.width() / 2, area.bottom() - window.height() / 2);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QSize before = window.size();
    QFont font = languages.GetFont().value_or(QApplication::font());
    font.setPointSize(20);
    languages.SetFont(font);
    ApplyLanguageToDialog(languages, &window, IDD_CONVERTER_DIALOG);
    EXPECT_GT(window.width(), before.width());
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
}

// The sizes the font dialog offers up to 20 points (QFontDatabase::standardSizes, which needs the
// application, hence checked in the test).
constexpr int kOfferedSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20};

INSTANTIATE_TEST_SUITE_P(FontSizesOnScreens, WindowFitTest,
                         testing::Combine(testing::ValuesIn(kScreens),
                                          testing::ValuesIn(kOfferedSizes)),
                         [](const testing::TestParamInfo<WindowFitTest::ParamType>& info) {
                             return std::string("screen") + std::get<0>(info.param).name + "_" +
                                    std::to_string(std::get<1>(info.param)) + "pt";
                         });

// Remembered places no screen can show are ignored: a coordinate that would overflow the
// window's rectangle (the main window then stays where the system put it), and a preview too
// small to see; a sane place is kept.
TEST(RememberedPlacesTest, PlacesNoScreenCanShowAreIgnored) {
    SettingsStore settings;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        int x, y, width, height;
        bool previewKept;
        bool farAway;
    } rows[] = {
        {screen.x() + 10, screen.y() + 10, 320, 240, true, false},
        {2147483647, 10, 320, 240, false, true},
        {10, -2147483647, 320, 240, false, true},
        {screen.x() + 10, screen.y() + 10, 1, 1, false, false},
        {screen.x() + 10, screen.y() + 10, 320, 0, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.x << "," << row.y << " " << row.width << "x" << row.height);
        ASSERT_TRUE(settings.WriteInt(kOptionSection, kPreviewXKey, row.x));
        ASSERT_TRUE(settings.WriteInt(kOptionSection, kPreviewYKey, row.y));
        ASSERT_TRUE(settings.WriteInt(kOptionSection, kPreviewWidthKey, row.width));
        ASSERT_TRUE(settings.WriteInt(kOptionSection, kPreviewHeightKey, row.height));
        EXPECT_EQ(RememberedPreviewPlace(settings).isNull(), !row.previewKept);

        ASSERT_TRUE(settings.WriteInt(kOptionSection, kMainWindowXKey, row.x));
        ASSERT_TRUE(settings.WriteInt(kOptionSection, kMainWindowYKey, row.y));
        QWidget window;
        window.resize(200, 100);
        const QPoint before = window.pos();
        RestoreMainWindowPlace(settings, &window);
        if (row.farAway) {
            EXPECT_EQ(window.pos(), before);
        } else {
            EXPECT_EQ(window.pos(), QPoint(row.x, row.y));
        }
    }
}

}  // namespace
}  // namespace tarvex
