#pragma once

#include "Core/MemoryStats.h"
#include "Ferrowick/model/Section.h"
#include "Ferrowick/shell/FeatureUi.h"
#include "Ferrowick/ui/Accessible.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QWidget>
#include <optional>

class FeatureCatalog;
class QVariantAnimation;
class SidebarList;
class SidebarMemoryCard;
class WindowState;

// One row of the sidebar: the page's symbol, title and shortcut hint. To
// assistive technologies it is a page tab, selected while its page shows.
// Only the selected row takes Tab; the arrow keys move between rows and
// Space or Return selects one.
class SidebarItem : public QAbstractButton, public AccessibleParts {
    Q_OBJECT
public:
    // `digit` is the page's shortcut digit, if it has one.
    SidebarItem(const FeatureUi::Page &page, std::optional<QChar> digit, QWidget *parent = nullptr);

    Section section() const { return page_.section; }
    QColor tint() const { return page_.tint; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    bool hovering() const { return hovering_; }
    // The hint shown while hovering, e.g. "Ctrl+3".
    QString shortcutHint() const;
    // The row's button area, inside its 10-point outer padding.
    QRectF buttonRect() const;

    QSize sizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::PageTab; }
    void addAccessibleState(QAccessible::State &state) const override;
    QStringList accessibleActions() const override;
    void doAccessibleAction(const QString &action) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    FeatureUi::Page page_;
    std::optional<QChar> digit_;
    bool hovering_ = false;
};

// The 228-point navigation column: the application's name, the pages in
// their groups, and a card with memory use and pressure that opens the
// Memory page. It writes only the window's selection, and shows the memory
// it is handed.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    Sidebar(WindowState &window, const FeatureCatalog &pages, QWidget *parent = nullptr);

    static constexpr int columnWidth = 228;

    // Space kept free at the top for the window's menu bar.
    void setTopInset(int inset);
    SidebarItem *item(Section section) const { return items_.value(section); }
    // Gives the focus to the selected page's row.
    void focusSelection();
    QAbstractButton *memoryCard() const;
    // A pass's memory, for the memory card.
    void setMemory(const Core::MemoryStats &memory);

    // The memory card's figures: "12.3 GB / 32.0 GB".
    static QString memoryText(quint64 used, quint64 total);
    // Its name to assistive technologies: "Memory 12.3 GB / 32.0 GB".
    static QString memoryCardName(const Core::MemoryStats &stats);
    // Its tool tip: "Memory pressure: " and the level.
    static QString pressureHelp(Core::PressureLevel level);
    // The gauge fill: the track times used / total (0 when total is 0),
    // rounded half away from zero, never below 6 points.
    static qreal gaugeFillWidth(qreal trackWidth, quint64 used, quint64 total);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void syncSelection(bool animated);

    WindowState &window_;
    QHash<Section, SidebarItem *> items_;
    SidebarList *list_ = nullptr;
    SidebarMemoryCard *card_ = nullptr;
};
