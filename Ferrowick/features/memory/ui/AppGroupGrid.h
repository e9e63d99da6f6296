#pragma once

#include "Core/AppGroup.h"
#include "Ferrowick/features/memory/ui/AppGroupCard.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// The memory page's cards in adaptive columns (each at least 300 points
// wide, 14 apart). It keeps one card per group key for as long as the key is
// listed, so a new pass moves and refreshes cards instead of rebuilding them
// (hover and focus survive), and builds a card only once it scrolls into
// view. It tells when the pointer or the keyboard focus comes into it and
// when both have left, so the page keeps the cards still meanwhile.
//
// Tab enters the grid at the card last focused (else the first) and visits
// the cards in the order shown, each card's buttons after it, building and
// scrolling to a card before it takes the focus.
class AppGroupGrid : public QWidget, public AccessibleParts {
    Q_OBJECT
public:
    struct Item {
        Core::AppGroup group;
        bool leaking = false;
        bool sessionPart = false; // of the desktop session: marked, never quit
        friend bool operator==(const Item &, const Item &) = default;
    };

    explicit AppGroupGrid(QWidget *parent = nullptr);
    ~AppGroupGrid() override;

    static constexpr int minColumnWidth = 300;
    static constexpr int spacing = 14;
    static int columns(int width);
    static int heightFor(qsizetype count, int width);

    // The cards to show, in display order.
    void setItems(const QList<Item> &items);
    const QList<Item> &items() const { return items_; }
    // The keys in the order shown.
    QStringList keys() const;
    // The card of a key once it has been built; nothing before.
    AppGroupCard *card(const QString &key) const { return cards_.value(key); }
    qsizetype builtCount() const { return cards_.size(); }

    // The scrolling viewport that decides which cards are in view; without
    // one every card is.
    void setViewport(QWidget *viewport);
    void setReveal(AppGroupCard::Reveal reveal) { reveal_ = std::move(reveal); }
    // Builds and places the cards now in view.
    void placeCards();

    QAccessible::Role accessibleRole() const override { return QAccessible::List; }

signals:
    void held();
    void released();
    void quitRequested(const Core::AppGroup &group);
    void forceQuitRequested(const Core::AppGroup &group);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    AppGroupCard *makeCard(const Item &item);
    // Where the card at a display index goes, for the grid's width.
    QRect placeOf(qsizetype index) const;
    // The card at a display index, built and placed if it was not.
    AppGroupCard *cardAt(qsizetype index);
    void focusCard(qsizetype index, Qt::FocusReason reason);
    void syncHeld();
    // The group a card's quit acts on; none for a group of the session.
    const Core::AppGroup *groupFor(const QString &key) const;
    void updateHeight();

    QList<Item> items_;
    QHash<QString, qsizetype> indexByKey_;
    QHash<QString, AppGroupCard *> cards_;
    QPointer<QWidget> viewport_;
    QString currentKey_; // the card that last had the focus
    bool pointerInside_ = false;
    bool held_ = false;
    AppGroupCard::Reveal reveal_;
};
