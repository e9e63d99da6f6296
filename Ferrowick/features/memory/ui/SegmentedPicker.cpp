/*
 * Draws a track with one checkable button per title and lets an exclusive button group keep one of
 * them checked. The group's ids are the segments' indexes, so a click's id goes straight into the
 * current index and out through the signal. The current index and the checked button must always
 * agree: a click updates the index, and setCurrentIndex updates both.
 */
#include "Ferrowick/features/memory/ui/SegmentedPicker.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int trackInset = 2;
constexpr qreal trackRadius = 7;

// One segment: its title, on a raised face while it is the chosen one.
class Segment : public QAbstractButton {
public:
    explicit Segment(const QString &title, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        setCheckable(true);
        setFont(SystemStyle::callout());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QSize box = fontMetrics().size(Qt::TextSingleLine, text());
        // Leaves 12 pixels on each side of the title and 4 above and below, so a 40 by 16 title
        // asks for 64 by 24.
        return {box.width() + 24, box.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Theme::isDark(palette());
        if (isChecked()) {
            p.setPen(QPen(Theme::withOpacity(Qt::black, dark ? 0.3 : 0.08), 0.5));
            p.setBrush(dark ? QColor(0x63, 0x63, 0x6a) : QColor(Qt::white));
            // The radius is 7 - 2 = 5, so the face's corners run parallel to the track's around
            // it. The half-pixel inset keeps the outline from being clipped at the widget's edge.
            p.drawPath(Theme::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), trackRadius - trackInset));
        }
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(Theme::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), trackRadius - trackInset));
        }
        p.setPen(isDown() ? Theme::secondary(palette()) : Theme::primary(palette()));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QString &label, const QStringList &titles, QWidget *parent) : QWidget(parent)
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(trackInset, trackInset, trackInset, trackInset);
    row->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto *segment = new Segment(titles[i], this);
        row->addWidget(segment);
        group_->addButton(segment, int(i));
        segments_ << segment;
    }
    // Matches the initial index of 0. Without titles nothing is checked and the index stays 0.
    if (!segments_.isEmpty())
        segments_.first()->setChecked(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        // Clicking the segment already chosen still reports a click, which must not count as a new
        // choice.
        if (id == current_)
            return;
        // Stored before the signal goes out, so a handler that asks for the current index gets the
        // new one.
        current_ = id;
        update();
        emit activated(id);
    });
}

void SegmentedPicker::setCurrentIndex(int index)
{
    if (index < 0 || index >= segments_.size() || index == current_)
        return;
    current_ = index;
    // Checking a button from code does not raise idClicked, so nothing is emitted; the exclusive
    // group unchecks the previous segment.
    segments_[index]->setChecked(true);
    update();
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(Theme::primary(palette()), Theme::isDark(palette()) ? 0.1 : 0.07));
    p.drawPath(Theme::roundedRect(QRectF(rect()), trackRadius));
}
