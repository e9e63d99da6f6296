#pragma once

#include "FerrowickWidgets/Entry.h"
#include "Platform/desktop/WidgetKit.h"

#include <QColor>
#include <QWidget>

// The servers widget: the local servers with a dot for whether they answer.
// It looks the same in every family.
class ServersWidgetView : public QWidget {
    Q_OBJECT
public:
    explicit ServersWidgetView(const Entry &entry, QWidget *parent = nullptr);

    const Entry &entry() const { return entry_; }

    static constexpr qsizetype maxServers = 5;

    QSize sizeHint() const override;

private:
    Entry entry_;
};

// The small filled circle before each server.
class ServerDot : public QWidget {
    Q_OBJECT
public:
    ServerDot(const QColor &color, QWidget *parent = nullptr);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
};
