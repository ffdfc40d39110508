/*
 * Gives screen readers the names, descriptions and state changes of the main window and the
 * preview window. Texts are looked up in the LanguageManager and copied onto the widgets, so they
 * stay in the old language until the naming functions run again. The status line's accessible
 * description holds the last state announced: AnnounceState writes it, and the interface made here
 * for that label reads it back as its text.
 */
#include "app/control_names.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>

#include "convert/clock_text.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "preview/preview_window.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"
#include "widgets/accessible_text.h"
#include "widgets/timeline_accessible.h"

namespace tarvex {
namespace {

QString Text(const LanguageManager& language, std::uint32_t id) {
    return language.GetString(id);
}

// Reads the text the button shows now, so the button must already be in the wanted language. The
// cast is not checked: `id` has to be that of a button.
QString ButtonText(QWidget* window, int id) {
    return NameFromLabel(static_cast<QAbstractButton*>(FindControl(window, id))->text());
}

// Ties the label to its interface: MakeInterface picks StatusLineAccessible by this object name,
// and NameMainWindowControls finds the label by it. A label with another name is described as a
// plain QLabel.
constexpr char kStatusLineName[] = "statusLine";

// The line that says what the program does: a status bar whose text is the last state
// announced (the line shows only some of them).
class StatusLineAccessible final : public QAccessibleWidget, public ReadOnlyAccessibleText {
  public:
    explicit StatusLineAccessible(QLabel* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}
    // Without this a reader that asks for the text interface would not reach WholeText. The cast
    // to the interface's own type matters, as the class has two bases and a void pointer cannot be
    // adjusted afterwards.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString WholeText() const override { return widget()->accessibleDescription(); }
};

// Qt asks with the object's own class name first and then with those of its base classes, so a
// class derived from TimelineStrip is still matched. Null leaves the object to Qt's other
// interfaces.
QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(TimelineStrip::staticMetaObject.className())) {
        if (auto* strip = qobject_cast<TimelineStrip*>(object))
            return new TimelineStripAccessible(strip);
    }
    // A window of its own, not Qt's nameless filler of a plain widget.
    if (className == QLatin1String(PreviewWindow::staticMetaObject.className())) {
        if (auto* preview = qobject_cast<PreviewWindow*>(object))
            return new QAccessibleWidget(preview, QAccessible::Window);
    }
    if (className == QLatin1String("QLabel") && object->objectName() == kStatusLineName)
        return new StatusLineAccessible(static_cast<QLabel*>(object));
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    // A function's static is initialized on the first call alone, so later calls do not add the
    // factory again.
    static const bool kInstalled = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)kInstalled;
}

QString KeyHint(const LanguageManager& language, std::uint32_t hintId, const QKeySequence& key) {
    return Text(language, hintId).arg(key.toString(QKeySequence::NativeText));
}

// Some names are copied from the labels and buttons themselves, so the window's texts must be in
// `language` before this runs. The template has to hold every id used here; only the status line
// may be absent.
void NameMainWindowControls(const LanguageManager& language, QWidget* window) {
    FindControl(window, IDC_SLIDER_POSITION)->setAccessibleName(Text(language, IDS_ACCESS_SLIDER));
    FindControl(window, IDC_PROGRESS_CONVERT)->setAccessibleName(Text(language, IDS_ACCESS_PROGRESS));
    FindControl(window, IDC_STATIC_MEDIA_INFO)->setAccessibleName(Text(language, IDS_ACCESS_MEDIA_INFO));
    if (auto* statusLine = window->findChild<QLabel*>(kStatusLineName))
        statusLine->setAccessibleName(Text(language, IDS_ACCESS_STATUS));

    auto* outputLabel = static_cast<QLabel*>(FindControl(window, IDC_STATIC_OUTPUT_FILE));
    QWidget* outputBox = FindControl(window, IDC_EDIT_OUTPUT_FILE);
    outputLabel->setBuddy(outputBox);
    outputBox->setAccessibleName(NameFromLabel(outputLabel->text()));

    // The mark's time shows beside the button that takes it: the label names its button, and
    // says whose time it is.
    for (const auto& [labelId, buttonId] : {std::pair{IDC_STATIC_START_TIME, IDC_BUTTON_START_TIME},
                                            std::pair{IDC_STATIC_END_TIME, IDC_BUTTON_END_TIME}}) {
        auto* label = static_cast<QLabel*>(FindControl(window, labelId));
        label->setBuddy(FindControl(window, buttonId));
        label->setAccessibleDescription(ButtonText(window, buttonId));
    }

    // The buttons whose command has a key somewhere: the key in the tooltip, which is also what
    // a screen reader gives as the button's description.
    const struct {
        int button;
        // The text that says where the key works, with a place for the key's name.
        std::uint32_t hint;
        QKeySequence key;
    } keyed[] = {
        {IDC_BUTTON_PLAY, IDS_KEY_IN_PREVIEW, QKeySequence(Qt::Key_Space)},
        {IDC_BUTTON_PAUSE, IDS_KEY_IN_PREVIEW, QKeySequence(Qt::Key_Space)},
        {IDC_BUTTON_START_TIME, IDS_KEY_IN_PREVIEW, QKeySequence(Qt::Key_I)},
        {IDC_BUTTON_END_TIME, IDS_KEY_IN_PREVIEW, QKeySequence(Qt::Key_O)},
        {IDC_BUTTON_HELP, IDS_KEY_IN_WINDOW, QKeySequence(QKeySequence::HelpContents)},
    };
    // Each tooltip is replaced whole, so no hint stays behind in the language before.
    for (const auto& row : keyed)
        FindControl(window, row.button)->setToolTip(KeyHint(language, row.hint, row.key));
}

// The name comes from the path the player holds at the time of the call, so another file needs
// another call. Without a video widget only the window itself is named.
void NamePreviewWindow(const LanguageManager& language, PreviewWindow* preview) {
    if (preview == nullptr)
        return;
    const QString name = PreviewWindow::FileNameFromPath(preview->Player().MediaPath());
    preview->setAccessibleName(name);
    preview->setAccessibleDescription(Text(language, IDS_ACCESS_PREVIEW_KEYS));
    if (QWidget* video = preview->Video()) {
        video->setAccessibleName(name);
        video->setAccessibleDescription(Text(language, IDS_ACCESS_PREVIEW_KEYS));
    }
}

void AnnounceState(QLabel* statusLine, const QString& text) {
    // Read before it is overwritten, as the announcement carries both the old and the new text.
    // The new one is set before the announcement, so that a reader that asks back at once already
    // gets it.
    const QString before = statusLine->accessibleDescription();
    statusLine->setAccessibleDescription(text);
    AnnounceTextChange(statusLine, before, text);
}

// A failure is announced whatever the line shows. Otherwise only an empty line leads to an
// announcement, with the clock text of 0 and the output's path; a line with text is left to speak
// for itself. Both places are filled by one call of arg, so a path that happens to contain "%1"
// stays as it is.
void AnnounceConversionEnd(const LanguageManager& language, QLabel* statusLine, bool failed,
                           const QString& output) {
    if (failed) {
        AnnounceState(statusLine, Text(language, IDS_MESSAGE_CONVERT_FAILED));
    } else if (statusLine->text().isEmpty()) {
        // Stopped before the first samples: nothing was written.
        AnnounceState(statusLine, Text(language, IDS_MESSAGE_CONVERT_STOPPED)
                                      .arg(QString::fromStdString(FormatClockText(0)), output));
    }
}

}  // namespace tarvex
