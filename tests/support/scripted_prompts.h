// Answers the windows' questions from a script and records what they showed.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <deque>
#include <functional>
#include <vector>

#include "dialogs/user_prompts.h"

namespace tarvex::test {

// Filled by position in the push_back calls below, so the order of the fields matters; a shorter
// list leaves noIsDefault false.
struct ShownMessage {
    QString text;
    QString caption;
    bool ownedByWindow = false;
    UserPrompts::Icon icon = UserPrompts::Icon::None;
    // For a question: Enter answers No.
    bool noIsDefault = false;
};

class ScriptedPrompts final : public UserPrompts {
  public:
    ScriptedPrompts() { SetPrompts(this); }
    // Passes null rather than an earlier object, so after a nested instance ends the outer one has
    // to be set again.
    ~ScriptedPrompts() override { SetPrompts(nullptr); }

    void ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                     Icon icon) override {
        messages.push_back({text, caption, owner != nullptr, icon});
    }
    void ShowMessageModeless(QWidget*, const QString& text, const QString& caption,
                             Icon icon) override {
        // The owner is ignored and ownedByWindow is recorded as false, even when a window was
        // given.
        messages.push_back({text, caption, false, icon});
    }
    bool AskYesNo(QWidget*, const QString& text, const QString& caption,
                  bool noIsDefault) override {
        // ownedByWindow and the icon are fixed values here, not taken from the call, so a test
        // learns nothing from them.
        questions.push_back({text, caption, true, Icon::Warning, noIsDefault});
        return Next(yesNoAnswers, false);
    }
    QString GetOpenFileName(QWidget*, const QString& title, const QStringList& filters,
                            const QString& folder) override {
        openTitles.push_back(title);
        openFolders.push_back(folder);
        // Replaced at each call, while titles and folders accumulate: after two calls only the
        // second call's filters remain.
        openFilters = filters;
        return Next(openAnswers, QString());
    }
    QString GetSaveFileName(QWidget*, const QString& title, const QString& folder,
                            const QString& filter) override {
        saveRequests.push_back({title, folder, filter});
        return Next(saveAnswers, QString());
    }
    QString GetExistingDirectory(QWidget*, const QString& title, const QString& folder) override {
        folderRequests.push_back({title, folder});
        return Next(folderAnswers, QString());
    }
    bool ChooseFont(QWidget*, QFont& font) override {
        // Kept before the answer overwrites `font`, which is both input and result.
        fontOffered = font;
        // An empty queue means the choice was cancelled: false is returned and `font` stays as it
        // was.
        if (fontAnswers.empty())
            return false;
        font = Next(fontAnswers, QFont());
        return true;
    }
    QAction* TrackPopupMenu(QMenu* popup, const QPoint&) override {
        ++menusShown;
        // Calling an empty std::function would throw, so without a handler the menu counts as
        // dismissed.
        return onMenu ? onMenu(popup) : nullptr;
    }
    bool OpenUrl(const QUrl& url) override {
        urls.push_back(url);
        return browserStarts;
    }

    std::vector<ShownMessage> messages;
    std::vector<ShownMessage> questions;
    std::deque<bool> yesNoAnswers;
    std::vector<QString> openTitles;
    std::vector<QString> openFolders;
    QStringList openFilters;
    std::deque<QString> openAnswers;
    // One list per request, in the order title, folder, filter.
    std::vector<QStringList> saveRequests;
    std::deque<QString> saveAnswers;
    std::vector<QStringList> folderRequests;
    std::deque<QString> folderAnswers;
    std::deque<QFont> fontAnswers;
    QFont fontOffered;
    int menusShown = 0;
    // Looks at the shown popup and returns the item to pick, or null.
    std::function<QAction*(QMenu*)> onMenu;
    std::vector<QUrl> urls;
    bool browserStarts = true;

  private:
    // Takes answers first in, first out, then gives the fallback: with yesNoAnswers {true, false},
    // three questions get true, false, false.
    template <typename T>
    static T Next(std::deque<T>& answers, T fallback) {
        if (answers.empty())
            return fallback;
        // Copied before pop_front, which destroys the element.
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace tarvex::test
