#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <functional>

class QPushButton;
class QToolButton;
class QWidget;

// The buttons every page draws alike. Their colours follow the appearance.
namespace Buttons {

using Tint = std::function<QColor(const QPalette &)>;

// A button without a bezel showing a symbol (in the primary text colour, or
// `tint`), with a tool tip that is also its accessible name.
QToolButton *symbol(const QString &symbol, const QString &help, QWidget *parent = nullptr, Tint tint = {});
// A filled button in the accent colour (or `tint`), white text.
QPushButton *prominent(const QString &title, QWidget *parent = nullptr, Tint tint = {});
// A bordered button with a symbol before its title, text in `tint` when given.
QPushButton *bordered(const QString &symbol, const QString &title, QWidget *parent = nullptr, Tint tint = {});

} // namespace Buttons
