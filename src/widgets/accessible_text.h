// The text interface of an accessible object whose text a screen reader reads but cannot edit
// or select: one string, given whole by WholeText.
#pragma once

#include <QAccessibleTextInterface>
#include <QString>

namespace tarvex {

class ReadOnlyAccessibleText : public QAccessibleTextInterface {
  public:
    virtual QString WholeText() const = 0;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
};

// A label's text as the name of the control it labels: "Output File:" names the box "Output
// File", without the colon (also a full-width one) or an & mark.
QString NameFromLabel(QString text);

// Tells screen readers that the text of `object` (whose interface is a ReadOnlyAccessibleText)
// is now `now`; `before` is what it was. Nothing when the two are the same.
void AnnounceTextChange(QObject* object, const QString& before, const QString& now);

}  // namespace tarvex
