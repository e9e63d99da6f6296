#include "Ferrowick/ui/SegmentedControl.h"

#include "Ferrowick/ui/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal kRadius = 6;
constexpr qreal kPaddingH = 14;
constexpr qreal kPaddingV = 4;

// One segment; the outer ends of the row are rounded.
class Segment : public QAbstractButton {
public:
    Segment(const QString &title, bool first, bool last, QWidget *parent)
        : QAbstractButton(parent), first_(first), last_(last)
    {
        setText(title);
        setCheckable(true);
        setFont(Theme::font(12));
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF m(font());
        return QSize(int(std::ceil(m.horizontalAdvance(text()) + 2 * kPaddingH)),
                     int(std::ceil(m.height() + 2 * kPaddingV)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Theme::isDark(palette());
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = outline(box);
        const QColor highlight = palette().color(QPalette::Highlight);
        const QColor idle = dark ? Theme::rgb(255, 255, 255, 0.06) : Theme::rgb(255, 255, 255, 0.9);
        const QColor border = dark ? Theme::rgb(255, 255, 255, 0.16) : Theme::rgb(0, 0, 0, 0.16);
        p.fillPath(shape, isChecked() ? highlight : (isDown() ? Theme::withOpacity(highlight, 0.25) : idle));
        p.setPen(QPen(isChecked() ? highlight : border, 1));
        p.drawPath(shape);
        p.setPen(isChecked() ? palette().color(QPalette::HighlightedText) : Theme::primary(palette()));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QPainterPath outline(const QRectF &r) const
    {
        const qreal left = first_ ? kRadius : 0, right = last_ ? kRadius : 0;
        QPainterPath path;
        path.moveTo(r.left() + left, r.top());
        path.lineTo(r.right() - right, r.top());
        if (right > 0)
            path.arcTo(QRectF(r.right() - 2 * right, r.top(), 2 * right, 2 * right), 90, -90);
        path.lineTo(r.right(), r.bottom() - right);
        if (right > 0)
            path.arcTo(QRectF(r.right() - 2 * right, r.bottom() - 2 * right, 2 * right, 2 * right), 0, -90);
        path.lineTo(r.left() + left, r.bottom());
        if (left > 0)
            path.arcTo(QRectF(r.left(), r.bottom() - 2 * left, 2 * left, 2 * left), 270, -90);
        path.lineTo(r.left(), r.top() + left);
        if (left > 0)
            path.arcTo(QRectF(r.left(), r.top(), 2 * left, 2 * left), 180, -90);
        path.closeSubpath();
        return path;
    }

    bool first_, last_;
};

} // namespace

SegmentedControl::SegmentedControl(const QList<std::pair<QString, QString>> &choices, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const auto &[value, title] = choices[i];
        auto *segment = new Segment(title, i == 0, i + 1 == choices.size(), this);
        segment->setAccessibleName(title);
        row->addWidget(segment);
        segments_.insert(value, segment);
        // The owner decides what is on: a click alone changes nothing.
        connect(segment, &QAbstractButton::clicked, this, [this, segment, value] {
            segment->setChecked(!segment->isChecked());
            emit chosen(value);
        });
    }
}

void SegmentedControl::setValue(const QString &value)
{
    for (auto it = segments_.cbegin(); it != segments_.cend(); ++it)
        it.value()->setChecked(it.key() == value);
}
