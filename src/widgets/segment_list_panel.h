// The list of the open file's segments under the timeline: a row per segment with its name, start
// and end, all three editable in place, a button (and the Insert key) that adds the marked range,
// and one that removes the chosen segment. Choosing a row puts the marks on its segment. A view of
// the file's model: the rows are read from it, and every edit goes to it.
#pragma once

#include <QWidget>

#include "media/media_session.h"

class QLabel;
class QPushButton;
class QTreeView;

namespace tarvex {

class LanguageManager;

class SegmentTableModel;

class SegmentListPanel : public QWidget {
    Q_OBJECT
  public:
    SegmentListPanel(QWidget* parent, MediaSession& media, const LanguageManager& language);
    ~SegmentListPanel() override;

    // The window grows by this many dialog units to hold the list.
    static constexpr int kHeightUnits = 58;
    static constexpr int kGapUnits = 3;

    // Lays the list under `above`, a control placed in dialog units, across the window, as
    // TimelinePanel::PlaceBelow does.
    void PlaceBelow(QWidget* above);

    // Adds the marked range as a segment with the next default name.
    void AddMarkedRange();
    // Removes the chosen segment; nothing without one.
    void RemoveChosen();

    QTreeView* Table() const { return table_; }
    QPushButton* AddButton() const { return add_; }
    // Why the last typed time was refused; empty when it was taken.
    QString Refusal() const;

    void ApplyTexts();

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowSegments(int selected);
    void ShowRefusal(const QString& text);
    void EnableFileControls(bool enable);
    void KeepRoomForARow();

    MediaSession& media_;
    const LanguageManager& language_;
    SegmentTableModel* model_ = nullptr;
    QTreeView* table_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QLabel* message_ = nullptr;
    // While the rows follow the model, their selection is not an edit of the user's.
    bool showing_ = false;
};

}  // namespace tarvex
