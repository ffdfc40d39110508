#include "widgets/timeline_panel.h"

#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>
#include <utility>

#include "convert/clock_text.h"
#include "convert/sample_time.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "widgets/accessible_text.h"

namespace tarvex {
namespace {

constexpr int kMinimumStripHeight = 60;
constexpr int kGap = 4;

QString Clock(MediaTime time) {
    return QString::fromStdString(FormatPreciseClockText(time));
}

// Enter, or the focus moving to another control, takes the typed time. The window losing the
// focus to another window does not (QLineEdit's editingFinished would): the user comes back to
// the text as they left it and goes on typing. Enter is kept here; left to the window, it would
// end the window.
class MarkTimeField final : public QLineEdit {
  public:
    MarkTimeField(QWidget* parent, std::function<void()> take)
        : QLineEdit(parent), take_(std::move(take)) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        event->accept();
        if (isModified())
            take_();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (event->reason() != Qt::ActiveWindowFocusReason &&
            event->reason() != Qt::PopupFocusReason && isModified()) {
            take_();
        }
    }

  private:
    std::function<void()> take_;
};

}  // namespace

TimelinePanel::TimelinePanel(QWidget* parent, MediaSession& media,
                             const LanguageManager& language)
    : QWidget(parent), media_(media), language_(language) {
    strip_ = new TimelineStrip(language_, this);
    strip_->setMinimumHeight(kMinimumStripHeight);
    startLabel_ = new QLabel(this);
    endLabel_ = new QLabel(this);
    startField_ = new MarkTimeField(this, [this] { TakeTypedMark(TimelineStrip::Mark::Start); });
    endField_ = new MarkTimeField(this, [this] { TakeTypedMark(TimelineStrip::Mark::End); });
    for (QLineEdit* field : {startField_, endField_}) {
        field->setObjectName(field == startField_ ? "startMarkField" : "endMarkField");
        field->setMaxLength(32);
    }
    playSelection_ = new QPushButton(this);
    playSelection_->setObjectName("playSelection");
    playAroundStart_ = new QPushButton(this);
    playAroundEnd_ = new QPushButton(this);
    message_ = new QLabel(this);
    // In red through the palette: a style sheet would keep the label at the font it had when
    // the sheet was set, whatever font the window takes later.
    QPalette red = message_->palette();
    red.setColor(QPalette::WindowText, QColor(0xb0, 0, 0));
    message_->setPalette(red);
    // Hidden while it says nothing, keeping its room: an empty line is nothing to read out.
    QSizePolicy keepRoom = message_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    message_->setSizePolicy(keepRoom);

    auto* row = new QHBoxLayout;
    row->addWidget(startLabel_);
    row->addWidget(startField_);
    row->addSpacing(8);
    row->addWidget(endLabel_);
    row->addWidget(endField_);
    row->addStretch(1);
    row->addWidget(playSelection_);
    auto* secondRow = new QHBoxLayout;
    secondRow->addWidget(message_, 1);
    secondRow->addWidget(playAroundStart_);
    secondRow->addWidget(playAroundEnd_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    column->addWidget(strip_, 1);
    column->addLayout(row);
    column->addLayout(secondRow);
    ApplyTexts();
    SizeToFont();

    WaveformLoader& waveform = media_.Waveform();
    connect(&waveform, &WaveformLoader::peaksGrew, strip_, &TimelineStrip::ShowNewPeaks);
    connect(&waveform, &WaveformLoader::overviewGrew, strip_, &TimelineStrip::ShowNewOverview);
    connect(&waveform, &WaveformLoader::framesArrived, strip_, &TimelineStrip::ShowNewFrames);
    connect(strip_, &TimelineStrip::framesWanted, &waveform, &WaveformLoader::RequestFrames);
    connect(
        &waveform, &WaveformLoader::finished, this, [this](bool complete, const QString& message) {
            if (!complete)
                ShowRefusal(language_.GetString(IDS_TIMELINE_NO_WAVEFORM) + " " + message);
        });
    connect(strip_, &TimelineStrip::seekRequested, &media_, &MediaSession::SeekTo);
    connect(strip_, &TimelineStrip::marksEdited, &media_, &MediaSession::SetMarks);
    connect(strip_, &TimelineStrip::markDragStarted, &media_, &MediaSession::BeginMarkGesture);
    connect(strip_, &TimelineStrip::markDragFinished, &media_, &MediaSession::EndMarkGesture);
    connect(&media_, &MediaSession::marksChanged, this, &TimelinePanel::ShowMarks);
    connect(&media_, &MediaSession::opened, this, &TimelinePanel::ShowOpened);
    connect(&media_, &MediaSession::closed, this, &TimelinePanel::ShowClosed);
    // The earlier file stays open when another fails; without one the strip stays empty.
    connect(&media_, &MediaSession::openFailed, this, [this] {
        if (media_.CurrentState() != MediaSession::State::Open)
            ShowClosed();
    });
    connect(strip_, &TimelineStrip::playSelectionRequested, this, &TimelinePanel::PlaySelection);
    connect(strip_, &TimelineStrip::playAroundRequested, this, &TimelinePanel::PlayAround);
    connect(playSelection_, &QPushButton::clicked, this, &TimelinePanel::PlaySelection);
    connect(playAroundStart_, &QPushButton::clicked, this,
            [this] { PlayAround(TimelineStrip::Mark::Start); });
    connect(playAroundEnd_, &QPushButton::clicked, this,
            [this] { PlayAround(TimelineStrip::Mark::End); });
    ShowClosed();
}

void TimelinePanel::ApplyTexts() {
    const auto text = [this](std::uint32_t id) { return language_.GetString(id); };
    startLabel_->setText(text(IDS_TIMELINE_START_FIELD));
    endLabel_->setText(text(IDS_TIMELINE_END_FIELD));
    playSelection_->setText(text(IDS_TIMELINE_PLAY_SELECTION));
    playAroundStart_->setText(text(IDS_TIMELINE_PLAY_AROUND_START));
    playAroundEnd_->setText(text(IDS_TIMELINE_PLAY_AROUND_END));
    // For screen readers: the fields are named by their labels, the strip says what it is and
    // which keys it has.
    startLabel_->setBuddy(startField_);
    endLabel_->setBuddy(endField_);
    startField_->setAccessibleName(NameFromLabel(startLabel_->text()));
    endField_->setAccessibleName(NameFromLabel(endLabel_->text()));
    setAccessibleName(text(IDS_ACCESS_TIMELINE));
    strip_->setAccessibleName(text(IDS_ACCESS_WAVEFORM));
    strip_->setAccessibleDescription(text(IDS_ACCESS_TIMELINE_KEYS));
    playSelection_->setToolTip(
        language_.GetString(IDS_KEY_ON_TIMELINE)
            .arg(QKeySequence(Qt::Key_P).toString(QKeySequence::NativeText)));
}

void TimelinePanel::SizeToFont() {
    for (QLineEdit* field : {startField_, endField_})
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance("000:00:00.0000"));
    message_->setMinimumHeight(message_->fontMetrics().height());
}

void TimelinePanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        ApplyTexts();
    if (event->type() == QEvent::FontChange)
        SizeToFont();
    QWidget::changeEvent(event);
}

void TimelinePanel::PlaceBelow(QWidget* above) {
    // In dialog units like every control, so that a place in the window found from the
    // template's units (tests, scripts) is found the same way with the timeline in it, and a
    // layout for a larger font keeps it.
    InsertBelowControl(parentWidget(), above, this, kHeightUnits, kGapUnits);
}

void TimelinePanel::FollowSliderDrag(QSlider* slider, int steps) {
    connect(slider, &QSlider::sliderMoved, this, [this, slider, steps](int value) {
        const MediaTime duration = media_.Duration();
        if (duration <= 0 || steps <= 0)
            return;
        const auto time = static_cast<MediaTime>(static_cast<double>(duration) * value / steps);
        QToolTip::showText(QCursor::pos() + QPoint(0, -40), Clock(time), slider);
    });
}

// ---- The open file -----------------------------------------------------------------------------

void TimelinePanel::ShowOpened() {
    ShowRefusal(QString());
    strip_->SetMedia(&media_);
    startField_->setModified(false);
    endField_->setModified(false);
    ShowMarks(media_.StartMark(), media_.EndMark());
    EnableFileControls(true);
}

void TimelinePanel::ShowClosed() {
    strip_->SetMedia(nullptr);
    startField_->setModified(false);
    endField_->setModified(false);
    ShowMarks(0, 0);
    ShowRefusal(QString());
    EnableFileControls(false);
}

void TimelinePanel::EnableFileControls(bool enable) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             strip_, startField_, endField_, playSelection_, playAroundStart_, playAroundEnd_}) {
        control->setEnabled(enable);
    }
}

// ---- Marks -------------------------------------------------------------------------------------

void TimelinePanel::ShowMarks(MediaTime start, MediaTime end) {
    // A field the user is typing into keeps the text until they take it.
    for (QLineEdit* field : {startField_, endField_}) {
        if (field->isModified() && window()->focusWidget() == field)
            continue;
        field->setText(Clock(field == startField_ ? start : end));
    }
}

QString TimelinePanel::Refusal() const {
    return message_->text();
}

void TimelinePanel::ShowRefusal(const QString& text) {
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

bool TimelinePanel::TakeTypedMark(TimelineStrip::Mark mark) {
    QLineEdit* field = MarkField(mark);
    const std::optional<MediaTime> typed = ParseTimeArgument(field->text().trimmed().toStdString());
    QString refusal;
    if (!typed) {
        refusal = language_.GetString(IDS_TIMELINE_BAD_TIME);
    } else if (*typed > media_.Duration()) {
        refusal =
            language_.GetString(IDS_TIMELINE_PAST_END) + " " + Clock(media_.Duration());
    } else if (mark == TimelineStrip::Mark::Start ? *typed >= media_.EndMark()
                                                  : *typed <= media_.StartMark()) {
        refusal = language_.GetString(IDS_TIMELINE_START_AFTER_END);
    }
    if (!refusal.isEmpty()) {
        // The text stays for the user to correct; the marks stay as they were.
        ShowRefusal(refusal);
        field->selectAll();
        return false;
    }
    ShowRefusal(QString());
    MediaTime start = mark == TimelineStrip::Mark::Start ? *typed : media_.StartMark();
    MediaTime end = mark == TimelineStrip::Mark::End ? *typed : media_.EndMark();
    // The end on the sample the user meant, so the range converts to exactly the samples between
    // the two times.
    if (const std::uint32_t rate = media_.Waveform().Peaks().SampleRate(); rate > 0)
        end = ExactEndTime(SampleAtTime(end, rate), rate);
    field->setModified(false);
    media_.SetMarks(start, end);
    return true;
}

// ---- Playing -----------------------------------------------------------------------------------

void TimelinePanel::PlaySelection() {
    media_.PlaySpan(media_.StartMark(), media_.EndMark());
}

void TimelinePanel::PlayAround(TimelineStrip::Mark mark) {
    const MediaTime at = mark == TimelineStrip::Mark::Start ? media_.StartMark() : media_.EndMark();
    media_.PlaySpan(std::max<MediaTime>(at - kUnitsPerSecond, 0),
                    std::min(at + kUnitsPerSecond, media_.Duration()));
}

}  // namespace tarvex
