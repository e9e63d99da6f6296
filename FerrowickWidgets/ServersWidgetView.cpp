/*
 * Builds the list of local servers once, in the constructor, from a copy of the entry: a header,
 * then one row of dot, port and name per server. Nothing updates the rows afterwards, so a changed
 * snapshot needs a new view. The child widgets are parented to the view and are deleted with it.
 */
#include "FerrowickWidgets/ServersWidgetView.h"

#include "FerrowickWidgets/Missing.h"
#include "FerrowickWidgets/TextLine.h"
#include "FerrowickWidgets/WidgetStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ServersWidgetView::ServersWidgetView(const Entry &entry, QWidget *parent) : QWidget(parent), entry_(entry)
{
    WidgetStyle::prepareContainer(this);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(WidgetStyle::margin, WidgetStyle::margin, WidgetStyle::margin, WidgetStyle::margin);
    if (!entry_.snapshot) {
        stack->addWidget(new Missing(this));
        return;
    }
    stack->setSpacing(5);

    auto *header = new QHBoxLayout;
    header->setSpacing(5);
    auto *icon = new QLabel(this);
    const QFont title = WidgetStyle::caption(QFont::DemiBold);
    // The icon is made as tall as the title font's line, so the two match in the header.
    icon->setPixmap(WidgetStyle::symbol(QStringLiteral("network"), WidgetStyle::primary(), QFontMetrics(title).height(),
                                        devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(new TextLine(QStringLiteral("Local servers"), title, WidgetStyle::primary(), this), 1);
    stack->addLayout(header);

    const QList<Core::WidgetSnapshot::Server> &servers = entry_.snapshot->servers;
    if (servers.isEmpty())
        stack->addWidget(
            new TextLine(QStringLiteral("Nothing listening."), WidgetStyle::caption(), WidgetStyle::secondary(), this));
    // mid() clamps to the list's length: two servers give two rows, seven give the first five.
    for (const Core::WidgetSnapshot::Server &server : servers.mid(0, maxServers)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new ServerDot(server.healthy ? WidgetStyle::green() : WidgetStyle::orange(), this));
        auto *port =
            new TextLine(u':' + QString::number(server.port), WidgetStyle::caption(), WidgetStyle::primary(), this);
        // A fixed width makes the names start in one column whether the port has two digits or
        // five.
        port->setFixedWidth(50);
        row->addWidget(port);
        row->addWidget(
            new TextLine(WidgetStyle::oneLine(server.name), WidgetStyle::caption(), WidgetStyle::secondary(), this), 1);
        stack->addLayout(row);
    }
    stack->addStretch(1); // keeps the rows at the top
}

QSize ServersWidgetView::sizeHint() const
{
    // Only a hint, the same for either family: WidgetWindow fixes its own size and its layout
    // stretches the view to fill it.
    return Platform::WidgetKit::displaySize(Platform::WidgetKit::WidgetFamily::systemSmall);
}

ServerDot::ServerDot(const QColor &color, QWidget *parent) : QWidget(parent), color_(color) { setFixedSize(6, 6); }

void ServerDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    // The constructor fixes the size at 6 by 6, so this ellipse is a circle.
    p.drawEllipse(QRectF(rect()));
}
