/*
 * Gives the application its look: the Fusion style first, then a dark or light palette set on the
 * whole application.
 */
#include "Ferrowick/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace Theme {

void applyPalette(QApplication &app, bool dark)
{
    // create returns null when the style is not available; the style in use then stays.
    if (auto *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    QPalette p;
    if (dark) {
        p.setColor(QPalette::Window, QColor(0x1e, 0x1f, 0x24));
        p.setColor(QPalette::WindowText, QColor(0xec, 0xec, 0xf0));
        p.setColor(QPalette::Base, QColor(0x16, 0x17, 0x1b));
        p.setColor(QPalette::AlternateBase, QColor(0x24, 0x25, 0x2b));
        p.setColor(QPalette::Text, QColor(0xec, 0xec, 0xf0));
        p.setColor(QPalette::Button, QColor(0x2a, 0x2b, 0x31));
        p.setColor(QPalette::ButtonText, QColor(0xec, 0xec, 0xf0));
        p.setColor(QPalette::ToolTipBase, QColor(0x2a, 0x2b, 0x31));
        p.setColor(QPalette::ToolTipText, QColor(0xec, 0xec, 0xf0));
        p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x96));
        p.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Link, QColor(0x40, 0x9c, 0xff));
        // setColor without a group writes the active, inactive and disabled groups alike, so these
        // greys have to follow the plain Text, WindowText and ButtonText colours or they would be
        // overwritten.
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6e, 0x6e, 0x76));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6e, 0x6e, 0x76));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6e, 0x6e, 0x76));
    } else {
        // Starts from the palette of the style now in use, hence after setStyle; roles not set
        // below keep that style's colours.
        p = app.style()->standardPalette();
        p.setColor(QPalette::Window, QColor(0xf4, 0xf4, 0xf6));
        p.setColor(QPalette::Highlight, QColor(0x00, 0x7a, 0xff));
    }
    app.setPalette(p);
}

} // namespace Theme
