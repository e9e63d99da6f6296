/*
 * Builds tool and push buttons whose fixed traits are set once, while all that depends on colour
 * sits in a callback given to SystemStyle::followPalette. Each callback takes its colour from the
 * caller's tint, or from a palette default when the tint is empty, and makes the icon or style
 * sheet from it. The callbacks outlive the call that made them, so they hold their captures by
 * value.
 */
#include "Ferrowick/ui/Buttons.h"

#include "Ferrowick/ui/Accessible.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QPushButton>
#include <QToolButton>

namespace Buttons {

QToolButton *symbol(const QString &symbol, const QString &help, QWidget *parent, Tint tint)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(13, 13));
    // The icon is a picture drawn in one colour, so a new palette needs a new picture.
    SystemStyle::followPalette(button, [symbol, tint](QWidget *w) {
        auto *b = static_cast<QToolButton *>(w);
        const QColor tone = tint ? tint(b->palette()) : Theme::primary(b->palette());
        b->setIcon(QIcon(Theme::symbol(symbol, tone, 13, b->devicePixelRatioF())));
    });
    return button;
}

QPushButton *prominent(const QString &title, QWidget *parent, Tint tint)
{
    auto *button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    // A filled rounded button; the fill follows the palette (the section's
    // tint unless a tint is given).
    SystemStyle::followPalette(button, [tint](QWidget *w) {
        const QPalette &p = w->palette();
        const QColor fill = tint ? tint(p) : p.color(QPalette::Highlight);
        // Even at rest the fill is darkened: a value of 230 gives 200 (230 / 1.15), and 164 when
        // pressed (230 / 1.4). The disabled fill is 40 % opaque and needs HexArgb, as plain name()
        // drops the alpha.
        const QString sheet = QStringLiteral("QPushButton { background: %1; color: white;"
                                             " border: 2px solid transparent; border-radius: 6px;"
                                             " padding: 2px 12px; font-weight: 600; }"
                                             "QPushButton:pressed { background: %2; }"
                                             "QPushButton:disabled { background: %3; }")
                                  .arg(fill.darker(115).name(), fill.darker(140).name(),
                                       Theme::withOpacity(fill, 0.4).name(QColor::HexArgb)) +
                              Accessible::focusBorderRule();
        // A new style sheet repolishes the button: set it only when it changes.
        if (w->styleSheet() != sheet)
            w->setStyleSheet(sheet);
    });
    return button;
}

QPushButton *bordered(const QString &symbol, const QString &title, QWidget *parent, Tint tint)
{
    auto *button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(12, 12));
    SystemStyle::followPalette(button, [symbol, tint](QWidget *w) {
        auto *b = static_cast<QPushButton *>(w);
        QPalette p = b->palette();
        const QColor tone = tint ? tint(p) : Theme::primary(p);
        // The tint is written back into the button's own palette, so a tint that reads ButtonText
        // would get its earlier result on the next run.
        if (tint) {
            p.setColor(QPalette::ButtonText, tone);
            b->setPalette(p);
        }
        if (!symbol.isEmpty())
            b->setIcon(QIcon(Theme::symbol(symbol, tone, 12, b->devicePixelRatioF())));
    });
    return button;
}

} // namespace Buttons
