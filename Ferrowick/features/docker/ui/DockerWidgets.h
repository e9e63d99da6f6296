#pragma once

#include <QAbstractButton>
#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

#include <functional>

// Small pieces the Docker page's views share. Text that comes from docker or
// brew (names, images, status lines) is always shown as plain text.
namespace DockerWidgets {

// A label that never reads its text as markup.
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent = nullptr);

// One line of plain text, cut short with an ellipsis when it does not fit.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QFont &font, QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The start of a list row: a symbol column, then a title over a secondary
// caption line, both cut short when they do not fit.
struct RowLead {
    QLabel *icon;
    ElidedLabel *title;
    ElidedLabel *caption;
};
RowLead addRowLead(QBoxLayout *row, QWidget *parent);

// A text button in the link colour (the section's tint), caption size.
class LinkButton : public QAbstractButton {
public:
    explicit LinkButton(const QString &title, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A button without a bezel showing a symbol, with a tool tip.
QToolButton *symbolButton(const QString &symbol, const QString &help, QWidget *parent = nullptr);
// A filled button in the accent colour (or `tint`), white text.
QPushButton *prominentButton(const QString &title, QWidget *parent = nullptr,
                             std::function<QColor(const QPalette &)> tint = {});
// A bordered button with a symbol before its title, text in `tint` when given.
QPushButton *borderedButton(const QString &symbol, const QString &title, QWidget *parent = nullptr,
                            std::function<QColor(const QPalette &)> tint = {});

QColor green(const QPalette &palette);
QColor red(const QPalette &palette);

} // namespace DockerWidgets
