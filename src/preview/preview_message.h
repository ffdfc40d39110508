// The one road by which the preview tells the user of a failure: a message box with an OK button
// and no owner, replaceable so that tests can read the messages and the main window can route
// them through its own message seam.
#pragma once

#include <QString>
#include <functional>

namespace tarvex {

using PreviewMessageFunction = std::function<void(const QString& text, const QString& caption)>;

// Replaces the message box; an empty function brings the message box back.
void SetPreviewMessageFunction(PreviewMessageFunction function);

void ShowPreviewMessage(const QString& text, const QString& caption);

}  // namespace tarvex
