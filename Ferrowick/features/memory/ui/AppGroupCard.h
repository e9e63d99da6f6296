#pragma once

#include "Core/AppGroup.h"
#include "Core/Date.h"
#include "Ferrowick/ui/Accessible.h"
#include "Ferrowick/ui/GlassCard.h"

#include <QString>
#include <functional>
#include <optional>

class AppIcon;
class QGraphicsOpacityEffect;
class QMenu;
class QPropertyAnimation;
class QPushButton;

// One app group on the memory page: its icon, name, footprint in the colour
// of its weight, helper count, CPU share and a leak badge; "Quit" and
// "Force Quit…" while the pointer is over it, and a context menu with both,
// "Show in File Manager" and the leader's pid and age. A group of the desktop
// session's own processes is marked so and offers neither quit. The card
// decides nothing itself: its actions are the page's closures.
//
// From the keyboard the card is a list item the grid moves the focus to; it
// shows its buttons while the focus is on it or them, and the menu key opens
// its context menu. Assistive technologies read its name and caption.
class AppGroupCard : public GlassCard, public AccessibleParts {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    using Reveal = std::function<void(const QString &path)>;

    AppGroupCard(const Core::AppGroup &group, Action quit, Action forceQuit, bool leaking, bool sessionPart = false,
                 QWidget *parent = nullptr);

    const Core::AppGroup &group() const { return group_; }
    bool leaking() const { return leaking_; }
    bool sessionPart() const { return sessionPart_; }
    bool hover() const { return hover_; }
    // Shows another pass's figures of the same group; repaints only on a change.
    void setGroup(const Core::AppGroup &group, bool leaking, bool sessionPart = false);
    // How "Show in File Manager" shows the bundle (the file manager by default).
    void setReveal(Reveal reveal) { reveal_ = std::move(reveal); }

    // The texts of the caption line, in order: the footprint, then the
    // session mark, helper, CPU and leak parts that apply.
    QStringList captionParts() const;
    static std::optional<QString> helperText(qsizetype helperCount);
    static std::optional<QString> cpuText(double cpuPercent);
    // The menu's inert line: "PID 412 · running 3h 5m".
    static QString processLine(const Core::AppGroup &group, Core::Date now = Core::Date::now());

    QPushButton *quitButton() const { return quit_; }
    QPushButton *forceQuitButton() const { return forceQuit_; }
    // The context menu as it would open now (the caller owns it).
    QMenu *makeContextMenu(QWidget *parent = nullptr);
    // Whether the quit buttons are offered now: under the pointer or with
    // the keyboard's focus, and not of the session.
    bool showsButtons() const;
    // The widgets Tab visits in this card, in order: the card, then its
    // buttons while they are offered.
    QList<QWidget *> focusStops() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    QStringList accessibleActions() const override;
    void doAccessibleAction(const QString &action) override;

    static constexpr int iconSide = 40;
    static constexpr int cardHeight = 2 * GlassCard::padding + iconSide;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHover(bool hover);
    // Shows or hides the buttons after the pointer or the focus moved: they
    // fade with the pointer, and come and go at once with the focus, which
    // must never land on a button not yet drawn.
    void syncButtons(bool animated);
    void syncAccessibleText();
    void popupMenu(const QPoint &globalPos);
    void placeButtons();
    // Where the name's and the caption's lines stand, which a changed
    // figure repaints.
    QRect nameLine() const;
    QRect captionLine() const;
    // The top of the name line; the caption follows it.
    int textTop() const;

    Core::AppGroup group_;
    Action quitAction_;
    Action forceQuitAction_;
    Reveal reveal_;
    bool leaking_ = false;
    bool sessionPart_ = false;
    bool hover_ = false;
    bool buttonsShown_ = false;
    AppIcon *icon_ = nullptr;
    QWidget *buttons_ = nullptr;
    QPushButton *quit_ = nullptr;
    QPushButton *forceQuit_ = nullptr;
    QGraphicsOpacityEffect *fade_ = nullptr;
    QPropertyAnimation *fadeAnimation_ = nullptr;
};
