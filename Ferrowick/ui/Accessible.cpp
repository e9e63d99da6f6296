/*
 * Gives custom widgets a voice in Qt's accessibility and handles keyboard focus: rings, style
 * rules and moving past a container. A factory installed at start-up wraps each widget that
 * implements AccessibleParts in an interface that asks the widget itself for role, state and
 * actions. Other widgets are left to Qt's own interfaces.
 */
#include "Ferrowick/ui/Accessible.h"

#include "Ferrowick/ui/Theme.h"

#include <QAccessibleWidget>
#include <QListWidgetItem>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace {

class DescribedWidget : public QAccessibleWidget {
public:
    DescribedWidget(QWidget *widget, AccessibleParts *parts)
        : QAccessibleWidget(widget, parts->accessibleRole()), parts_(parts)
    {
    }

    // Asked of the widget each time, so a role that changes after construction is still reported
    // correctly.
    QAccessible::Role role() const override { return parts_->accessibleRole(); }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        parts_->addAccessibleState(s);
        return s;
    }
    QStringList actionNames() const override { return parts_->accessibleActions() + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override
    {
        // The widget's own actions come first, as in actionNames; a name both know goes to the
        // widget.
        if (parts_->accessibleActions().contains(action))
            parts_->doAccessibleAction(action);
        else
            QAccessibleWidget::doAction(action);
    }

private:
    AccessibleParts *parts_;
};

QAccessibleInterface *describedWidgets(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    // AccessibleParts is a separate base beside QWidget, so only a dynamic cast from the object
    // can find it. A null result lets Qt try its other factories.
    auto *parts = dynamic_cast<AccessibleParts *>(object);
    return parts ? new DescribedWidget(static_cast<QWidget *>(object), parts) : nullptr;
}

bool takesTab(const QWidget *w, const QWidget *window)
{
    return w->window() == window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() &&
           w->isEnabled();
}

// Installed before any widget exists: Qt keeps the first interface it makes
// for a widget, and a widget that sets its name before calling describe (or
// any widget asked for earlier) would otherwise keep a plain one.
const bool factoryInstalled = [] {
    QAccessible::installFactory(describedWidgets);
    return true;
}();

} // namespace

namespace Accessible {

// Does nothing when called; the initialiser above has already installed the factory.
void describe(QWidget *) { Q_UNUSED(factoryInstalled); }

// Copies the row's texts as they are now; call it again after the row's name or description
// changes.
void describeItem(QListWidgetItem *item, const QWidget *row)
{
    item->setData(Qt::AccessibleTextRole, row->accessibleName());
    item->setData(Qt::AccessibleDescriptionRole, row->accessibleDescription());
}

// The flags set in `changed` say which states changed, not what their new values are.
void stateChanged(QWidget *widget, QAccessible::State changed)
{
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

bool showsFocus(const QWidget *widget)
{
    // Qt sets this attribute on the window when focus moves by keyboard, so a mouse click alone
    // shows no ring.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &painter, const QRectF &shape, qreal radius, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
    // A 2-wide pen reaches 1 to each side of its path. Moving the path in by 1 keeps the ring
    // inside the shape, and the radius shrinks with it, down to 0.
    painter.drawPath(Theme::roundedRect(shape.adjusted(1, 1, -1, -1), std::max<qreal>(0, radius - 1)));
    painter.restore();
}

QString focusBorderRule(const QString &paletteRole)
{
    // On a button filled with the highlight the ring takes the page's text
    // colour, which reads on it in either scheme.
    return QStringLiteral("QPushButton:focus { border: 2px solid palette(%1); }").arg(paletteRole);
}

void showFocusOf(QPushButton *flat)
{
    // The transparent border reserves the ring's 2 pixels, so the button doesn't shift when
    // focused.
    flat->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 2px solid transparent;"
                                       " border-radius: 5px; padding: 1px 4px; }") +
                        focusBorderRule(QStringLiteral("highlight")));
}

// Moves focus to the nearest widget outside the container that takes Tab, and returns false when
// there is none. The focus chain is a ring, so the walk ends when it is back at the container.
bool focusPast(QWidget *container, bool next)
{
    const QWidget *window = container->window();
    for (QWidget *w = next ? container->nextInFocusChain() : container->previousInFocusChain(); w != container;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (container->isAncestorOf(w) || !takesTab(w, window))
            continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

} // namespace Accessible
