#pragma once

#include "FerrowickWidgets/Entry.h"
#include "Platform/desktop/WidgetKit.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

// One placed widget on the desktop: a small frameless window with rounded
// corners that keeps below ordinary windows where the window manager allows
// it, showing the widget's view of the current entry. A click anywhere on it
// asks for the widget's link.
class WidgetWindow : public QWidget {
    Q_OBJECT
public:
    using Configuration = Platform::WidgetKit::StaticConfiguration<Entry>;
    using Family = Platform::WidgetKit::WidgetFamily;

    static constexpr qreal cornerRadius = 20;

    WidgetWindow(Configuration widget, Family family, QWidget *parent = nullptr);

    const Configuration &widget() const { return widget_; }
    Family family() const { return family_; }
    const Entry &entry() const { return entry_; }
    QWidget *content() const { return content_; }
    // What the widget shows now, in reading order.
    QStringList texts() const;

    // Shows `entry`; the view is built again only when its snapshot differs.
    // True when it was.
    bool setEntry(const Entry &entry);

signals:
    void linkActivated(const QString &url);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();

    Configuration widget_;
    Family family_;
    Entry entry_;
    QWidget *content_ = nullptr;
    bool pressed_ = false;
};
