#include "widgets/accessible_text.h"

#include <QAccessible>
#include <algorithm>

namespace tarvex {

void ReadOnlyAccessibleText::selection(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}

QString ReadOnlyAccessibleText::text(int startOffset, int endOffset) const {
    const QString whole = WholeText();
    if (endOffset < 0 || endOffset > whole.size())
        endOffset = static_cast<int>(whole.size());
    startOffset = std::clamp(startOffset, 0, endOffset);
    return whole.mid(startOffset, endOffset - startOffset);
}

int ReadOnlyAccessibleText::characterCount() const {
    return static_cast<int>(WholeText().size());
}

QString ReadOnlyAccessibleText::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = offset;
    *endOffset = offset;
    return {};
}

QString NameFromLabel(QString text) {
    text.remove(u'&');
    while (text.endsWith(u':') || text.endsWith(u'\uFF1A') || text.endsWith(u' '))
        text.chop(1);
    return text;
}

void AnnounceTextChange(QObject* object, const QString& before, const QString& now) {
    if (before == now || !QAccessible::isActive())
        return;
    // The whole text replaced: the event carries what went and what came, so a screen reader
    // hears the new text even when it has changed again by the time it asks.
    QAccessibleTextUpdateEvent update(object, 0, before, now);
    QAccessible::updateAccessibility(&update);
}

}  // namespace tarvex
