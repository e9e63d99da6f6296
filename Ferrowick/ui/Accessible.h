#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

class QListWidgetItem;
class QPainter;
class QPushButton;
class QPalette;
class QRectF;
class QWidget;

// What a custom-painted widget tells assistive technologies beyond its name
// and description (set with setAccessibleName/Description): its role, the
// states it adds to focus and visibility, and the actions a keyboard or
// screen-reader user can take. A widget implements it and calls
// Accessible::describe in its constructor; one interface then serves all
// such widgets. The widget's class must have its own meta-object
// (Q_OBJECT): interfaces are looked up by class name, most derived first.
class AccessibleParts {
public:
    virtual ~AccessibleParts() = default;
    virtual QAccessible::Role accessibleRole() const = 0;
    virtual void addAccessibleState(QAccessible::State &) const {}
    // Action names from QAccessibleActionInterface (pressAction(), showMenuAction()).
    virtual QStringList accessibleActions() const { return {}; }
    virtual void doAccessibleAction(const QString &) {}
};

namespace Accessible {

// Lets `widget` answer through its AccessibleParts; call it once the widget
// exists, before anything asks for its interface.
void describe(QWidget *widget);

// A list's row shown by a widget of its own (an item widget) reads to
// assistive technologies as the widget's accessible name and description;
// the list's item, not the widget, is what they see.
void describeItem(QListWidgetItem *item, const QWidget *row);

// Tells assistive technologies that a state the widget reports has changed.
void stateChanged(QWidget *widget, QAccessible::State changed);

// Whether a widget shows that it has focus: it has it, and the window's
// focus last moved by the keyboard, as the style decides for its own
// controls.
bool showsFocus(const QWidget *widget);

// The focus ring of the custom-painted widgets: a line of two points in the
// highlight colour just inside `shape`, a rounded rectangle of `radius`.
void paintFocusRing(QPainter &painter, const QRectF &shape, qreal radius, const QPalette &palette);

// The style-sheet rules that show the focus on a button whose sheet draws
// it without the style's own focus frame: its base rule must give it a
// transparent border of two points, which this colours while it has focus.
QString focusBorderRule(const QString &paletteRole = QStringLiteral("window-text"));

// A flat push button, which the style draws with no sign of focus, drawn
// instead with the focus ring of the custom-painted widgets.
void showFocusOf(QPushButton *flat);

// Moves the focus to the first widget that takes Tab focus after (or
// before) `container` and everything inside it, as Tab would from its edge;
// false when there is none.
bool focusPast(QWidget *container, bool next);

} // namespace Accessible
