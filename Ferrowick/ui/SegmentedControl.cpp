/*
 * Shows a row of titles on a shared track, one of them raised as the current choice. The choice is
 * held only in the segments' checked state, which currentIndex and value read back. A click does
 * not move it: the control emits chosen and activated, and the owner confirms by calling setValue
 * or setCurrentIndex. Until then the earlier choice stays on show.
 */
#include "Ferrowick/ui/SegmentedControl.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int trackInset = 2;
constexpr qreal trackRadius = 7;

// One segment: its title, on a raised face while it is the chosen one.
class Segment : public QAbstractButton {
public:
    Segment(const QString &title, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setFont(SystemStyle::callout());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QSize box = fontMetrics().size(Qt::TextSingleLine, text());
        // Leaves 12 points at each side of the title and 4 above and below.
        return {box.width() + 24, box.height() + 8};
    }

protected:
    // Focus is drawn only when the keyboard brought it: the focus a window
    // gives its first control when it opens is not the user's doing, and a
    // ring there reads as the choice.
    void focusInEvent(QFocusEvent *event) override
    {
        const Qt::FocusReason reason = event->reason();
        // The reason comes only with this event, so it is kept for paintEvent. Focus from a click
        // or a window activation leaves the flag false.
        keyboardFocus_ =
            reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
        QAbstractButton::focusInEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Theme::isDark(palette());
        if (isChecked()) {
            p.setPen(QPen(Theme::withOpacity(Qt::black, dark ? 0.3 : 0.08), 0.5));
            p.setBrush(dark ? QColor(0x63, 0x63, 0x6a) : QColor(Qt::white));
            // The face lies trackInset inside the track, so its radius is 7 - 2 = 5 and the two
            // corners run parallel.
            p.drawPath(Theme::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), trackRadius - trackInset));
        }
        if (hasFocus() && keyboardFocus_) {
            // Around the title, not the segment: a different shape from the
            // chosen segment's face.
            const QSize title = fontMetrics().size(Qt::TextSingleLine, text());
            // A title of 40 by 16 gets a ring of 50 by 20, centred on the segment as the title is.
            QRectF ring(QPointF(), QSizeF(title) + QSizeF(10, 4));
            ring.moveCenter(QRectF(rect()).center());
            p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(Theme::roundedRect(ring, 3));
        }
        p.setPen(isDown() ? Theme::secondary(palette()) : Theme::primary(palette()));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // Rewritten at each focus-in but not cleared when focus leaves, which is why paintEvent tests
    // hasFocus() as well.
    bool keyboardFocus_ = false;
};

// Uses each title's position as its value: "Day", "Week" become ("0", "Day"), ("1", "Week").
// Repeated titles therefore still have distinct values.
QList<std::pair<QString, QString>> byPosition(const QStringList &titles)
{
    QList<std::pair<QString, QString>> choices;
    for (qsizetype i = 0; i < titles.size(); ++i)
        choices.append({QString::number(i), titles[i]});
    return choices;
}

} // namespace

SegmentedControl::SegmentedControl(const QList<std::pair<QString, QString>> &choices, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(trackInset, trackInset, trackInset, trackInset);
    row->setSpacing(0);
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const auto &[value, title] = choices[i];
        auto *segment = new Segment(title, this);
        row->addWidget(segment);
        // Both lists grow together, so one index finds a value and its segment.
        values_.append(value);
        segments_.append(segment);
        // A checkable button has already toggled when clicked arrives. The toggle is undone before
        // the signals go out, since an owner may call setValue from its slot and a later undo
        // would reverse that answer. Clicking the current segment restores it and still emits both
        // signals.
        connect(segment, &QAbstractButton::clicked, this, [this, segment, value, i] {
            // Undo the button's own toggle: the owner answers with setValue.
            segment->setChecked(!segment->isChecked());
            emit chosen(value);
            emit activated(int(i));
        });
    }
}

SegmentedControl::SegmentedControl(const QStringList &titles, QWidget *parent)
    : SegmentedControl(byPosition(titles), parent)
{
}

QAbstractButton *SegmentedControl::segment(const QString &value) const
{
    // An unknown value gives index -1, for which the list returns a null pointer. With duplicate
    // values the first segment is found.
    return segments_.value(values_.indexOf(value));
}

int SegmentedControl::currentIndex() const
{
    // Returns -1 while no segment is checked, as after construction and before the first setValue
    // or setCurrentIndex; value() is then an empty string.
    for (qsizetype i = 0; i < segments_.size(); ++i)
        if (segments_[i]->isChecked())
            return int(i);
    return -1;
}

QString SegmentedControl::value() const { return values_.value(currentIndex()); }

// A value not in the list becomes index -1, which leaves every segment unchecked.
void SegmentedControl::setValue(const QString &value) { setCurrentIndex(int(values_.indexOf(value))); }

void SegmentedControl::setCurrentIndex(int index)
{
    // The segments are not an exclusive group, so each one is set here, the old choice included.
    // setChecked does not emit clicked, so a change made from code sends neither chosen nor
    // activated.
    for (qsizetype i = 0; i < segments_.size(); ++i)
        segments_[i]->setChecked(i == index);
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(Theme::primary(palette()), Theme::isDark(palette()) ? 0.1 : 0.07));
    // The segments are child widgets and paint after this, on top of the track.
    p.drawPath(Theme::roundedRect(QRectF(rect()), trackRadius));
}
