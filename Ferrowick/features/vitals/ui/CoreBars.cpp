/*
 * Draws a row of bars that stand on a common base line and share the widget's width equally.
 * setValues stores the list and schedules a repaint; paintEvent then has barRects work out the
 * geometry and picks each bar's colour from the value at the same index.
 */
#include "Ferrowick/features/vitals/ui/CoreBars.h"

#include "Ferrowick/features/vitals/ui/VitalsColours.h"
#include "Ferrowick/features/vitals/ui/VitalsFormat.h"
#include "Ferrowick/ui/Theme.h"

#include <QPainter>

#include <algorithm>

CoreBars::CoreBars(const QList<double> &values, QWidget *parent) : QWidget(parent), values_(values)
{
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CoreBars::setValues(const QList<double> &values)
{
    if (values == values_)
        return;
    values_ = values;
    update();
}

QList<QRectF> CoreBars::barRects(const QList<double> &values, qreal width)
{
    QList<QRectF> rects;
    if (values.isEmpty())
        return rects;
    const qsizetype n = values.size();
    // Four values in 120 points leave 114 after three gaps, so each bar is 28.5 wide. The floor of
    // 0 keeps a row narrower than its gaps from yielding negative widths.
    const qreal barWidth = std::max<qreal>(0, (width - gap * qreal(n - 1)) / qreal(n));
    for (qsizetype i = 0; i < n; ++i) {
        const qreal height = std::min<qreal>(VitalsFormat::coreBarHeight(values[i]), rowHeight);
        // y grows downwards, so a bar's top is the row height less its own.
        rects.append(QRectF(qreal(i) * (barWidth + gap), rowHeight - height, barWidth, height));
    }
    return rects;
}

void CoreBars::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QList<QRectF> rects = barRects(values_, width());
    for (qsizetype i = 0; i < rects.size(); ++i) {
        p.setBrush(VitalsColours::colour(VitalsFormat::coreBarTone(values_[i]), palette()));
        p.drawPath(Theme::roundedRect(rects[i], 1.5));
    }
}
