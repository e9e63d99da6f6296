/*
 * Makes a compact push button whose look is a style sheet computed from its palette. One text
 * colour, red for a destructive button and the primary colour otherwise, also gives the fill,
 * border and pressed colours at lower opacity, with different strengths in dark and light mode.
 */
#include "Ferrowick/features/memory/ui/SmallButton.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QPushButton>

namespace {

QString buttonStyle(const QPalette &palette, bool destructive)
{
    const bool dark = Theme::isDark(palette);
    const QColor text = destructive ? SystemStyle::colour(SystemStyle::Colour::red, palette) : Theme::primary(palette);
    const QColor fill = destructive ? Theme::withOpacity(text, dark ? 0.22 : 0.12)
                                    : Theme::withOpacity(Theme::primary(palette), dark ? 0.14 : 0.06);
    const QColor border = Theme::withOpacity(destructive ? text : Theme::primary(palette), dark ? 0.3 : 0.18);
    const QColor pressed = Theme::withOpacity(text, 0.25);
    // The format with alpha is needed because the plain colour name would drop the opacity: black
    // at alpha 128 becomes "#80000000".
    auto css = [](const QColor &c) { return c.name(QColor::HexArgb); };
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
                          " padding: 2px 9px; }"
                          "QPushButton:pressed { background: %4; }"
                          "QPushButton:focus { border: 1px solid palette(highlight); }")
        .arg(css(text), css(fill), css(border), css(pressed));
}

} // namespace

QPushButton *smallButton(const QString &title, bool destructive, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(SystemStyle::caption());
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    // The sheet holds fixed colours, so it has to be built again from the widget's palette to
    // follow a change.
    SystemStyle::followPalette(button,
                               [destructive](QWidget *w) { w->setStyleSheet(buttonStyle(w->palette(), destructive)); });
    return button;
}
