/*
 * Stacks a symbol above a short line of text that wraps when narrow, with equal stretches at both
 * ends to keep the pair vertically centred.
 */
#include "FerrowickWidgets/Missing.h"

#include "FerrowickWidgets/WidgetStyle.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

Missing::Missing(QWidget *parent) : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    // The view around this one brings the margins, as MemoryWidgetView does; more here would
    // indent the notice twice.
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addStretch(1);

    auto *chip = new QLabel(this);
    const qreal iconSize = QFontMetrics(WidgetStyle::title2()).height();
    chip->setPixmap(
        WidgetStyle::symbol(QStringLiteral("memorychip"), WidgetStyle::secondary(), iconSize, devicePixelRatioF()));
    chip->setAlignment(Qt::AlignCenter);
    stack->addWidget(chip, 0, Qt::AlignHCenter);

    auto *text = new QLabel(QStringLiteral("Open Ferrowick to start"), this);
    text->setFont(WidgetStyle::caption());
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QPalette p = text->palette();
    // QLabel draws its text in the WindowText role, so changing that one colour is enough.
    p.setColor(QPalette::WindowText, WidgetStyle::secondary());
    text->setPalette(p);
    stack->addWidget(text);
    stack->addStretch(1);
}
