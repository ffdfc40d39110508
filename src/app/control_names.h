// What a screen reader hears of the windows' controls, in the current language: names where a
// control's own text does not say what it is, the labels tied to the controls they describe,
// tooltips that give a control's key, and the announcement of a change of state.
#pragma once

#include <QKeySequence>
#include <QString>
#include <cstdint>

class QLabel;
class QWidget;

namespace tarvex {

class LanguageManager;
class PreviewWindow;

// Makes Qt describe the timeline strip and the preview window with this program's own
// interfaces; before the first of them is asked for, and only once.
void InstallAccessibleInterfaces();

// The main window's template controls; again after each change of language or font.
void NameMainWindowControls(const LanguageManager& language, QWidget* window);

// The preview window and its picture, named after the file it shows.
void NamePreviewWindow(const LanguageManager& language, PreviewWindow* preview);

// "Key in the preview window: Space": the text `hintId` with the key's name in the user's
// language.
QString KeyHint(const LanguageManager& language, std::uint32_t hintId, const QKeySequence& key);

// The line that says what the program does now (its object name "statusLine"): its
// description and its text for screen readers become `text`, and they are told of it.
void AnnounceState(QLabel* statusLine, const QString& text);

// The end of a conversion to `output` when the line does not say what was written: that it
// failed, or that nothing was written.
void AnnounceConversionEnd(const LanguageManager& language, QLabel* statusLine, bool failed,
                           const QString& output);

}  // namespace tarvex
