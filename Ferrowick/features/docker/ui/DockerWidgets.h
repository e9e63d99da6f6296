#pragma once

#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <QPalette>

class ElidedLabel;

// Small pieces the Docker page's views share. Text that comes from docker or
// brew (names, images, status lines) is always shown as plain text.
namespace DockerWidgets {

// A label that never reads its text as markup.
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent = nullptr);

// The start of a list row: a symbol column, then a title over a secondary
// caption line, both cut short when they do not fit.
struct RowLead {
    QLabel *icon;
    ElidedLabel *title;
    ElidedLabel *caption;
};
RowLead addRowLead(QBoxLayout *row, QWidget *parent);

QColor green(const QPalette &palette);
QColor red(const QPalette &palette);

} // namespace DockerWidgets
