/*
 * Draws a page's header row directly, with no child labels or layout. The size hints and the paint
 * event work from the same constants and font helpers, so the height asked for is the height
 * drawn. A change to the spacing or the fonts belongs in those shared values, or the two drift
 * apart.
 */
#include "Ferrowick/ui/PageHeader.h"

#include "Ferrowick/ui/IconMedallion.h"
#include "Ferrowick/ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr qreal kMedallion = 36;
constexpr qreal kSpacing = 12;
constexpr qreal kLineGap = 2;
constexpr qreal kHorizontal = 24, kTop = 8, kBottom = 4;

QFont titleFont() { return Theme::font(22, QFont::DemiBold); }
QFont subtitleFont() { return Theme::font(13); }
qreal textHeight() { return QFontMetricsF(titleFont()).height() + kLineGap + QFontMetricsF(subtitleFont()).height(); }
} // namespace

PageHeader::PageHeader(Title title, QWidget *parent) : QWidget(parent), title_(std::move(title))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title_.title);
}

QSize PageHeader::sizeHint() const
{
    // The taller of the medallion and the two text lines sets the row. While the text is no taller
    // than 36 points, the height is 8 + 36 + 4 = 48.
    const qreal row = std::max(kMedallion, textHeight());
    const qreal width = kHorizontal * 2 + kMedallion + kSpacing +
                        std::max(QFontMetricsF(titleFont()).horizontalAdvance(title_.title),
                                 QFontMetricsF(subtitleFont()).horizontalAdvance(title_.subtitle));
    return QSize(int(std::ceil(width)), int(std::ceil(kTop + row + kBottom)));
}

// No minimum width, so a long title cannot hold the window wide; paintEvent elides what does not
// fit.
QSize PageHeader::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void PageHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal row = std::max(kMedallion, textHeight());
    const qreal midY = kTop + row / 2;
    IconMedallion::paint(p, QRectF(kHorizontal, midY - kMedallion / 2, kMedallion, kMedallion), title_.symbol,
                         title_.tint, devicePixelRatioF());

    const qreal x = kHorizontal + kMedallion + kSpacing;
    // The text starts at 24 + 36 + 12 = 72, so a header 400 points wide leaves 304 for it.
    const qreal available = width() - x - kHorizontal;
    const QFontMetricsF titleMetrics(titleFont()), subtitleMetrics(subtitleFont());
    // The text block is centred on the medallion's middle, whichever of the two is taller.
    qreal y = midY - textHeight() / 2;
    p.setFont(titleFont());
    p.setPen(Theme::primary(palette()));
    p.drawText(QRectF(x, y, available, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(title_.title, Qt::ElideRight, available));
    y += titleMetrics.height() + kLineGap;
    p.setFont(subtitleFont());
    p.setPen(Theme::secondary(palette()));
    p.drawText(QRectF(x, y, available, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               subtitleMetrics.elidedText(title_.subtitle, Qt::ElideRight, available));
}
