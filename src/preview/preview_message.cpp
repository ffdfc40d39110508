/*
 * Holds one replaceable message function for the whole process; without one, a modal box blocks
 * the caller until it is dismissed.
 */
#include "preview/preview_message.h"

#include <QMessageBox>

namespace tarvex {

namespace {

PreviewMessageFunction& MessageFunction() {
    // Built on first use, so it is ready however early it is set.
    static PreviewMessageFunction function;
    return function;
}

}  // namespace

void SetPreviewMessageFunction(PreviewMessageFunction function) {
    MessageFunction() = std::move(function);
}

void ShowPreviewMessage(const QString& text, const QString& caption) {
    if (MessageFunction()) {
        MessageFunction()(text, caption);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.exec();
}

}  // namespace tarvex
