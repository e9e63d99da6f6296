#pragma once

#include "Core/MemoryStats.h"

#include <QColor>
#include <QImage>
#include <QWidget>

// A ring of the used share of memory in the colour of the pressure level,
// with the share as a whole percentage and the word "used" in its middle. It
// fills whatever frame it is given.
class MemoryRing : public QWidget {
    Q_OBJECT
public:
    explicit MemoryRing(QWidget *parent = nullptr);

    const Core::MemoryStats &stats() const { return stats_; }
    void setStats(const Core::MemoryStats &stats);

    // used / total, 0 when total is 0.
    static double fraction(const Core::MemoryStats &stats);
    // The integer part of the fraction times 100.
    static qint64 percentage(const Core::MemoryStats &stats);
    static QString accessibleText(const Core::MemoryStats &stats);

    static constexpr qreal lineWidth = 14;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The circle the arc follows, the percentage's line, and what of the
    // widget an arc `from` sixteenths of a degree long drawn `to` long
    // changes.
    QRectF ringRect() const;
    QRectF percentRect() const;
    QRect arcChange(qint64 from, qint64 to) const;

    Core::MemoryStats stats_ = Core::MemoryStats::zero;
    // The full circle under the arc, drawn once per size, scale and colour:
    // stroking a whole circle costs several times the rest of the ring.
    QImage track_;
    QColor trackColor_;
};
