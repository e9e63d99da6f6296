/*
 * Holds the page's small widgets: a label coloured by tone, a symbol icon and a usage bar. Each
 * setter returns early on an unchanged value, so repeated refreshes cost no repaint. The icon and
 * the bar take their colours from the palette while painting; the label writes its colour into its
 * own palette and must redo that when the palette changes.
 */
#include "Ferrowick/features/vitals/ui/VitalsWidgets.h"

#include "Ferrowick/features/vitals/ui/VitalsColours.h"
#include "Ferrowick/ui/Theme.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

ToneLabel::ToneLabel(const QString &text, VitalsFormat::Tone tone, QWidget *parent) : QLabel(text, parent), tone_(tone)
{
    apply();
}

void ToneLabel::setTone(VitalsFormat::Tone tone)
{
    if (tone == tone_)
        return;
    tone_ = tone;
    apply();
}

void ToneLabel::changeEvent(QEvent *event)
{
    // Setting the colour changes the palette once more; that round is skipped.
    if (event->type() == QEvent::PaletteChange && !applying_)
        apply();
    QLabel::changeEvent(event);
}

void ToneLabel::apply()
{
    // setPalette() sends PaletteChange to changeEvent() before it returns; without this flag the
    // two would call each other again.
    applying_ = true;
    QPalette p = palette();
    const QColor ink = VitalsColours::colour(tone_, p);
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Text, ink);
    setPalette(p);
    applying_ = false;
}

SymbolIcon::SymbolIcon(const QString &symbol, int size, QWidget *parent) : QWidget(parent), symbol_(symbol)
{
    setFixedSize(size, size);
}

void SymbolIcon::setSymbol(const QString &symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

void SymbolIcon::paintEvent(QPaintEvent *)
{
    if (symbol_.isEmpty())
        return;
    QPainter p(this);
    // The pixmap is requested for the screen's pixel ratio and then drawn whole into the widget's
    // rectangle.
    const QPixmap pixmap = Theme::symbol(symbol_, Theme::secondary(palette()), width(), devicePixelRatioF());
    p.drawPixmap(QRectF(rect()), pixmap, QRectF(pixmap.rect()));
}

UsageBar::UsageBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UsageBar::set(double value, VitalsFormat::Tone tone)
{
    // NaN must go before the comparison below: it never equals itself, so each call would repaint.
    value = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (value == value_ && tone == tone_)
        return;
    value_ = value;
    tone_ = tone;
    update();
}

void UsageBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    const qreal r = track.height() / 2;
    p.setBrush(Theme::withOpacity(Theme::primary(palette()), 0.12));
    p.drawRoundedRect(track, r, r);
    if (value_ > 0) {
        p.setBrush(VitalsColours::colour(tone_, palette()));
        // The fill is at least as wide as it is high: on a 200 by 4 bar, 0.01 would be 2 points
        // and becomes a round dot of 4.
        p.drawRoundedRect(QRectF(0, 0, std::max(track.height(), track.width() * value_), track.height()), r, r);
    }
}
