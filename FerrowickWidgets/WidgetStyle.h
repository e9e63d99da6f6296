#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QtGlobal>

class QWidget;

// The widgets' fixed look: always the dark scheme on their own dark
// background, whatever the desktop's appearance, and texts that read the
// same in every locale.
namespace WidgetStyle {

// sRGB 0.08, 0.09, 0.13, opaque.
QColor background();
QColor primary();
QColor secondary();
QColor green();
QColor orange();
QColor red();
// The palette every widget view is drawn with.
QPalette palette();

// Makes `view` a widget's container: the dark palette, the background
// filled, the usual margins inside.
void prepareContainer(QWidget *view);
inline constexpr int margin = 16;

// The named text styles, in device-independent pixels.
QFont title2();
QFont title3(QFont::Weight weight = QFont::Normal);
QFont caption(QFont::Weight weight = QFont::Normal);
QFont caption2(QFont::Weight weight = QFont::Normal);

// The snapshot's pressure position read as a signed number: 1 is a
// warning, 2 or more critical, anything else healthy.
struct Pressure {
    QString label;
    QColor color;
};
Pressure pressure(qint64 position);

// A name fit for one line: line breaks and other control characters become
// spaces.
QString oneLine(const QString &text);

// A system symbol drawn in `color`, `size` pixels square; an empty pixmap for
// a symbol we do not carry.
QPixmap symbol(const QString &name, const QColor &color, qreal size, qreal devicePixelRatio);

} // namespace WidgetStyle
