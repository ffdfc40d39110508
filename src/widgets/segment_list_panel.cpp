/*
 * Shows the media session's segments as an editable list and turns clicks, keys and typed cells
 * into calls on that session. No segment data is stored here: an edit reaches the session through
 * setData, a button or a key, and the session's segmentsChanged signal leads back to ShowSegments,
 * which resets the model and restores the selection. The showing_ flag keeps that restored
 * selection from being sent to the session as a new choice. A typed time that cannot be taken
 * comes back through the model's refuse callback and is shown in the message label. The controls
 * work only between the session's opened and closed signals.
 */
#include "widgets/segment_list_panel.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "convert/clock_text.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "dialogs/dialog_builder.h"

namespace tarvex {

// The rows of the table, read from the model each time they are drawn; an edit goes to the
// model, whose change signal brings the rows up to date.
class SegmentTableModel final : public QAbstractTableModel {
  public:
    // The order matters: the values are the view's column numbers and also index kHeadings in
    // headerData. ColumnCount has to stay last.
    enum Column { Name, Start, End, ColumnCount };

    SegmentTableModel(QObject* parent, MediaSession& media, const LanguageManager& language,
                      std::function<void(const QString&)> refuse)
        : QAbstractTableModel(parent),
          media_(media),
          language_(language),
          refuse_(std::move(refuse)) {}

    // A full reset makes the view forget its selection and current cell, so ShowSegments notes the
    // column before calling this and selects the row again afterwards.
    void Refresh() {
        beginResetModel();
        endResetModel();
    }
    // The last section is inclusive, so the three headings are sections 0 to 2.
    void RefreshHeaders() { emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1); }

    // The list is flat. Only the invisible root has rows; without the check the tree view would
    // take every segment to have the whole list as its children.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(media_.Segments().size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // The row is checked against the session's present count, so an index kept from a longer
        // list yields an empty value and not a read past the end.
        if (!index.isValid() || index.row() >= rowCount({}) ||
            (role != Qt::DisplayRole && role != Qt::EditRole)) {
            return {};
        }
        const Segment& segment = media_.Segments()[static_cast<std::size_t>(index.row())];
        if (index.column() == Name)
            return segment.name;
        const MediaTime time = index.column() == Start ? segment.start : segment.end;
        // Every 100 ns unit while it is edited, so that a name typed over loses no precision.
        return QString::fromStdString(
            FormatPreciseClockText(time, role == Qt::EditRole ? kAllDecimals : 3));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            return section + 1;
        static constexpr std::uint32_t kHeadings[] = {IDS_SEGMENT_NAME, IDS_SEGMENT_START,
                                                       IDS_SEGMENT_END};
        return section < ColumnCount ? language_.GetString(kHeadings[section])
                                     : QVariant();
    }
    // Emits no dataChanged itself, since the rows are redrawn when the session reports the change.
    // Example: a segment runs from 10 s to 20 s in a 60 s file. Typing 70 s into Start is refused
    // here as past the end; typing 25 s passes that check and goes to SetSegmentRange as the pair
    // 25 s and 20 s, and the session decides.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::EditRole || index.row() >= rowCount({}))
            return false;
        const int row = index.row();
        if (index.column() == Name) {
            // Outer spaces go and inner runs become one space, so "  My   clip " is stored as "My
            // clip". The message label is left alone, because it speaks of the last typed time.
            media_.RenameSegment(row, value.toString().simplified());
            return true;
        }
        // A reference into the session's own list. Both times are copied out below before
        // SetSegmentRange may change that list; do not read it after that call.
        const Segment& segment = media_.Segments()[static_cast<std::size_t>(row)];
        const std::optional<MediaTime> typed =
            ParseTimeArgument(value.toString().trimmed().toStdString());
        QString refusal;
        if (!typed) {
            refusal = language_.GetString(IDS_TIMELINE_BAD_TIME);
        } else if (*typed > media_.Duration()) {
            refusal = language_.GetString(IDS_TIMELINE_PAST_END) + " " +
                      QString::fromStdString(FormatPreciseClockText(media_.Duration()));
        } else {
            const MediaTime start = index.column() == Start ? *typed : segment.start;
            const MediaTime end = index.column() == End ? *typed : segment.end;
            if (!media_.SetSegmentRange(row, start, end))
                refusal = language_.GetString(IDS_TIMELINE_START_AFTER_END);
        }
        // Called on success too: the empty text clears the refusal of an earlier attempt.
        refuse_(refusal);
        return refusal.isEmpty();
    }

  private:
    // Held by reference, as is the language manager, so both must outlive the model.
    MediaSession& media_;
    const LanguageManager& language_;
    std::function<void(const QString&)> refuse_;
};

// Order counts here. The header has no sections and the table no selection model until setModel
// has run, so the resize modes and the selectionChanged connection come after it. ApplyTexts needs
// the buttons, the table and the model to exist. Giving the table another model later would
// replace its selection model and lose that connection.
SegmentListPanel::SegmentListPanel(QWidget* parent, MediaSession& media,
                                   const LanguageManager& language)
    : QWidget(parent), media_(media), language_(language) {
    setObjectName("segmentList");
    model_ = new SegmentTableModel(this, media_, language_, [this](const QString& text) { ShowRefusal(text); });
    // A tree without branches, not a table: a table's corner is a pane no screen reader can name.
    table_ = new QTreeView(this);
    table_->setRootIsDecorated(false);
    table_->setItemsExpandable(false);
    table_->setUniformRowHeights(true);
    table_->setAllColumnsShowFocus(true);
    table_->setObjectName("segmentTable");
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // Otherwise the last column, End, would take the spare width in spite of its own resize mode;
    // the room is meant for the names.
    table_->header()->setStretchLastSection(false);
    table_->header()->setSectionResizeMode(SegmentTableModel::Name, QHeaderView::Stretch);
    table_->header()->setSectionResizeMode(SegmentTableModel::Start, QHeaderView::ResizeToContents);
    table_->header()->setSectionResizeMode(SegmentTableModel::End, QHeaderView::ResizeToContents);
    KeepRoomForARow();
    // Two filters, because key presses arrive at the table itself while mouse presses arrive at
    // its viewport.
    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    add_ = new QPushButton(this);
    add_->setObjectName("addSegment");
    remove_ = new QPushButton(this);
    remove_->setObjectName("removeSegment");
    message_ = new QLabel(this);
    // A palette, not a style sheet: a hidden label with a style sheet misses the window's font.
    QPalette red = message_->palette();
    red.setColor(QPalette::WindowText, QColor(0xb0, 0, 0));
    message_->setPalette(red);
    message_->setWordWrap(true);
    message_->hide();

    // The buttons side by side, so that a large font costs the window one button's height.
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(add_);
    buttonRow->addWidget(remove_);
    auto* buttons = new QVBoxLayout;
    buttons->addLayout(buttonRow);
    buttons->addWidget(message_);
    buttons->addStretch(1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(table_, 1);
    row->addLayout(buttons);
    ApplyTexts();

    connect(add_, &QPushButton::clicked, this, &SegmentListPanel::AddMarkedRange);
    // Anywhere in the window, while the button is enabled.
    connect(new QShortcut(QKeySequence(Qt::Key_Insert), this), &QShortcut::activated, this, [this] {
        if (add_->isEnabled())
            AddMarkedRange();
    });
    connect(remove_, &QPushButton::clicked, this, &SegmentListPanel::RemoveChosen);
    connect(&media_, &MediaSession::segmentsChanged, this,
            [this](const std::vector<Segment>&, int selected) { ShowSegments(selected); });
    // A cleared selection is passed on as -1, meaning no segment.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (showing_)
            return;
        const QModelIndexList rows = table_->selectionModel()->selectedRows();
        media_.SelectSegment(rows.isEmpty() ? -1 : rows.first().row());
    });
    connect(&media_, &MediaSession::opened, this, [this] { EnableFileControls(true); });
    connect(&media_, &MediaSession::closed, this, [this] { EnableFileControls(false); });
    EnableFileControls(false);
}

SegmentListPanel::~SegmentListPanel() {
    // QObject would drop these connections only in its own destructor, after this class's part and
    // the child widgets are gone. A signal from the session in between would run slots that use
    // them. The session must therefore still be alive here.
    disconnect(&media_, nullptr, this, nullptr);
}

void SegmentListPanel::ApplyTexts() {
    const auto text = [this](std::uint32_t id) { return language_.GetString(id); };
    add_->setText(text(IDS_SEGMENT_ADD));
    add_->setToolTip(text(IDS_KEY_IN_WINDOW)
                         .arg(QKeySequence(Qt::Key_Insert).toString(QKeySequence::NativeText)));
    remove_->setText(text(IDS_SEGMENT_REMOVE));
    table_->setAccessibleName(text(IDS_SEGMENT_LIST));
    setAccessibleName(text(IDS_SEGMENT_LIST));
    model_->RefreshHeaders();
}

// Run again at each font change, because the height follows the font: a 20 pixel font height gives
// a minimum of 36 pixels.
void SegmentListPanel::KeepRoomForARow() {
    // The heading and most of a row, on the smallest screen at the largest font: the list
    // yields the rest of its height first, and scrolls.
    table_->setMinimumHeight(table_->fontMetrics().height() + 16);
}

void SegmentListPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        ApplyTexts();
    if (event->type() == QEvent::FontChange)
        KeepRoomForARow();
    QWidget::changeEvent(event);
}

void SegmentListPanel::PlaceBelow(QWidget* above) {
    InsertBelowControl(parentWidget(), above, this, kHeightUnits, kGapUnits);
}

void SegmentListPanel::AddMarkedRange() {
    media_.AddMarkedSegment(language_.GetString(IDS_SEGMENT_DEFAULT_NAME));
    table_->scrollToBottom();
}

// A selected row comes first. Without one the current row is taken, since clearing a view's
// selection leaves its current index in place. With neither, nothing happens.
void SegmentListPanel::RemoveChosen() {
    const QModelIndex current = table_->currentIndex();
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        media_.RemoveSegment(rows.first().row());
    else if (current.isValid())
        media_.RemoveSegment(current.row());
}

QString SegmentListPanel::Refusal() const {
    return message_->text();
}

void SegmentListPanel::ShowRefusal(const QString& text) {
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

// Brings the table in line with the session. The flag is raised before anything else, as selecting
// a row emits selectionChanged at once. The column is read before the reset, which invalidates the
// current index, so a user in the End column stays there when the segment moves from row 2 to row
// 1; with no current cell, column -1 becomes 0. A negative `selected` leaves no row selected after
// the reset.
void SegmentListPanel::ShowSegments(int selected) {
    showing_ = true;
    const int currentColumn = std::max(table_->currentIndex().column(), 0);
    model_->Refresh();
    if (selected >= 0) {
        table_->setCurrentIndex(model_->index(selected, currentColumn));
        // The whole row has to be selected, because selectedRows() lists only rows whose every
        // column is.
        table_->selectionModel()->select(model_->index(selected, 0),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
    }
    showing_ = false;
}

// Disabling the add button also stops the Insert shortcut, which asks the button first.
void SegmentListPanel::EnableFileControls(bool enable) {
    for (QWidget* control : std::initializer_list<QWidget*>{table_, add_, remove_})
        control->setEnabled(enable);
    if (!enable)
        ShowRefusal(QString());
}

// Returning true keeps a key from the table, which would otherwise handle it itself and could open
// an editor, as any key may start an edit.
bool SegmentListPanel::eventFilter(QObject* watched, QEvent* event) {
    // While a cell is edited its editor has the keys, not the table.
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            RemoveChosen();
            return true;
        }
        // Alt+Up and Alt+Down move the chosen segment in the list, whose order a joined file
        // keeps.
        const QModelIndexList rows = table_->selectionModel()->selectedRows();
        if ((key->modifiers() & Qt::AltModifier) != 0 && !rows.isEmpty() &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            const int row = rows.first().row();
            // The target is not limited here: Alt+Up on the first row asks for a move from 0 to
            // -1, and Alt+Down on the last row for one just past the end.
            media_.MoveSegment(row, key->key() == Qt::Key_Up ? row - 1 : row + 1);
            return true;
        }
        // Escape lets the marks go from the chosen segment.
        if (key->key() == Qt::Key_Escape && !table_->selectionModel()->selectedRows().isEmpty()) {
            table_->clearSelection();
            return true;
        }
    }
    // A click below the rows lets the marks go too.
    if (watched == table_->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The press is not consumed, so the table still handles it. The position is in viewport
        // coordinates, which indexAt expects.
        if (!table_->indexAt(mouse->position().toPoint()).isValid())
            table_->clearSelection();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tarvex
