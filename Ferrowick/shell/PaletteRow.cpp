/*
 * Draws one palette command as a checkable button whose checked state is its highlight. setCommand
 * compares the new command with the old to decide whether to repaint and whether the height must
 * change, and setHighlighted repaints only on a real change. paintEvent first puts back the
 * panel's kept pixels, then layers the highlight, symbol, group and texts over them. rowHeight and
 * paintEvent use the same insets and line gap, so a change to one needs the same change in the
 * other.
 */
#include "Ferrowick/shell/PaletteRow.h"

#include "Ferrowick/shell/CommandPaletteView.h"
#include "Ferrowick/shell/PalettePanel.h"
#include "Ferrowick/shell/PaletteStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace PaletteStyle;

PaletteRow::PaletteRow(PalettePanel *panel, QWidget *parent) : QAbstractButton(parent), panel_(panel)
{
    // Adopting makes the row opaque while the panel has kept pixels, so Qt clears nothing behind
    // it and paintEvent must restore that area itself.
    panel->adopt(this);
    setCheckable(true); // the highlight, as assistive tools read it
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaletteRow::setCommand(const PaletteCommand &command)
{
    // The action may differ while the row looks the same: keep it, paint nothing.
    const bool same = command.id == command_.id && command.title == command_.title &&
                      command.subtitle == command_.subtitle && command.symbol == command_.symbol &&
                      command.group == command_.group && command.destructive == command_.destructive;
    // An empty id marks a row not filled yet, which must go on to get its first height.
    if (same && !command_.id.isEmpty()) {
        command_ = command;
        return;
    }
    const bool twoLines = !command.subtitle.isEmpty();
    const bool resize = twoLines != !command_.subtitle.isEmpty() || command_.id.isEmpty();
    command_ = command;
    QStringList parts{command.title};
    if (twoLines)
        parts << command.subtitle;
    parts << command.group;
    setAccessibleName(parts.join(QStringLiteral(", ")));
    if (resize)
        setFixedHeight(rowHeight(twoLines));
    update();
}

void PaletteRow::setHighlighted(bool on)
{
    if (isChecked() != on) {
        setChecked(on);
        update();
    }
}

int PaletteRow::rowHeight(bool twoLines)
{
    const qreal title = QFontMetricsF(Theme::font(bodyPoints)).height();
    const qreal caption = QFontMetricsF(Theme::font(captionPoints)).height();
    // With a title 15 high and a caption 12 high, two lines take 7 + 15 + 1 + 12 + 7 = 42; one
    // line takes 7 + 16 + 7 = 30, as 16 is the least it may have.
    return int(std::ceil(7 + (twoLines ? title + 1 + caption : std::max<qreal>(title, 16)) + 7));
}

QSize PaletteRow::sizeHint() const { return {CommandPaletteView::panelWidth - 12, height()}; }

void PaletteRow::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // This replaces whatever is in the area, so it must come before any drawing of the row's own;
    // the translucent highlight then never builds up over an earlier one.
    panel_->paintBeneath(p, this, event->rect());
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    if (isChecked())
        p.fillPath(Theme::roundedRect(QRectF(rect()), 8), Theme::withOpacity(accent(pal), 0.18));

    const qreal symbolFrame = 22, symbolSize = 15;
    QRectF area = QRectF(rect()).adjusted(12, 7, -12, -7);
    const QColor symbolColor = command_.destructive ? destructiveRed(pal) : accent(pal);
    const QPixmap symbol = Theme::symbol(command_.symbol, symbolColor, symbolSize, devicePixelRatioF());
    if (!symbol.isNull()) {
        // The symbol is centred in its frame: (22 - 15) / 2 puts it 3.5 in, at 15.5 from the row's
        // left edge.
        const QRectF frame(area.left() + (symbolFrame - symbolSize) / 2, area.center().y() - symbolSize / 2, symbolSize,
                           symbolSize);
        p.drawPixmap(frame, symbol, QRectF(symbol.rect()));
    }
    // The frame's width is taken even when there is no symbol, so texts line up across rows,
    // starting at 12 + 22 + 10 = 44.
    area.setLeft(area.left() + symbolFrame + 10);

    // The group takes the end; the texts the rest, one line each.
    const QFont caption = Theme::font(captionPoints);
    const QFontMetricsF captionMetrics(caption);
    const qreal groupWidth = captionMetrics.horizontalAdvance(command_.group);
    p.setFont(caption);
    p.setPen(tertiary(pal));
    p.drawText(QRectF(area.right() - groupWidth, area.top(), groupWidth, area.height()),
               Qt::AlignRight | Qt::AlignVCenter, command_.group);
    // In a row 400 wide the area is now 344, and a group 60 wide leaves 344 - 60 - 10 = 274. A
    // group wider than the area leaves 0, not a negative width.
    const qreal textWidth = std::max<qreal>(0, area.width() - groupWidth - 10);

    const QFont body = Theme::font(bodyPoints);
    const QFontMetricsF bodyMetrics(body);
    p.setFont(body);
    p.setPen(Theme::primary(pal));
    if (command_.subtitle.isEmpty()) {
        p.drawText(QRectF(area.left(), area.top(), textWidth, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   bodyMetrics.elidedText(command_.title, Qt::ElideRight, textWidth));
        return;
    }
    const qreal titleHeight = bodyMetrics.height();
    p.drawText(QRectF(area.left(), area.top(), textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               bodyMetrics.elidedText(command_.title, Qt::ElideRight, textWidth));
    p.setFont(caption);
    p.setPen(Theme::secondary(pal));
    p.drawText(QRectF(area.left(), area.top() + titleHeight + 1, textWidth, captionMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               captionMetrics.elidedText(command_.subtitle, Qt::ElideRight, textWidth));
}
