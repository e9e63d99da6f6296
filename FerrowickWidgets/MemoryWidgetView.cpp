/*
 * Builds the memory widget's content once, in the constructor, out of text lines, a ring and
 * layouts; nothing here updates it later, so a new entry needs a new view. The constructor picks
 * one of three arrangements: the notice for a missing snapshot, the small column or the medium
 * row. Each installs its own top-level layout, so only one may run per view.
 */
#include "FerrowickWidgets/MemoryWidgetView.h"

#include "FerrowickWidgets/Missing.h"
#include "FerrowickWidgets/Ring.h"
#include "FerrowickWidgets/TextLine.h"
#include "FerrowickWidgets/WidgetStyle.h"
#include "Format/Format.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

MemoryWidgetView::MemoryWidgetView(Family family, const Entry &entry, QWidget *parent)
    : QWidget(parent), family_(family), entry_(entry)
{
    WidgetStyle::prepareContainer(this);
    if (!entry_.snapshot) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(WidgetStyle::margin, WidgetStyle::margin, WidgetStyle::margin, WidgetStyle::margin);
        layout->addWidget(new Missing(this));
        // Returning here keeps the builders below from dereferencing an empty optional and from
        // setting a second layout on this widget.
        return;
    }
    // Any family other than the small one gets the medium arrangement.
    if (family_ == Family::systemSmall)
        buildSmall(*entry_.snapshot);
    else
        buildMedium(*entry_.snapshot);
}

void MemoryWidgetView::buildSmall(const Core::WidgetSnapshot &snapshot)
{
    const WidgetStyle::Pressure pressure = WidgetStyle::pressure(snapshot.pressure);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(WidgetStyle::margin, WidgetStyle::margin, WidgetStyle::margin, WidgetStyle::margin);
    stack->setSpacing(8);
    // This stretch and the one at the end share the spare height equally, which centres the
    // column.
    stack->addStretch(1);
    stack->addWidget(new Ring(snapshot.fractionUsed(), pressure.color, this), 0, Qt::AlignHCenter);

    auto *label = new TextLine(pressure.label, WidgetStyle::caption(QFont::DemiBold), pressure.color, this);
    label->setAlignment(Qt::AlignCenter);
    stack->addWidget(label);

    auto *usage = new TextLine(gigabyteString(snapshot.memoryUsed) + QStringLiteral(" of ") +
                                   gigabyteString(snapshot.memoryTotal),
                               WidgetStyle::caption2(), WidgetStyle::secondary(), this);
    usage->setAlignment(Qt::AlignCenter);
    stack->addWidget(usage);
    stack->addStretch(1);
}

void MemoryWidgetView::buildMedium(const Core::WidgetSnapshot &snapshot)
{
    const WidgetStyle::Pressure pressure = WidgetStyle::pressure(snapshot.pressure);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(WidgetStyle::margin, WidgetStyle::margin, WidgetStyle::margin, WidgetStyle::margin);
    row->setSpacing(16);

    // Made without a parent: addLayout below hands it to the row, which then owns it.
    auto *gauge = new QVBoxLayout;
    gauge->setSpacing(6);
    gauge->addStretch(1);
    gauge->addWidget(new Ring(snapshot.fractionUsed(), pressure.color, this), 0, Qt::AlignHCenter);
    auto *label = new TextLine(pressure.label, WidgetStyle::caption2(QFont::DemiBold), pressure.color, this);
    label->setAlignment(Qt::AlignCenter);
    gauge->addWidget(label);
    gauge->addStretch(1);
    row->addLayout(gauge);

    auto *details = new QVBoxLayout;
    details->setSpacing(4);
    details->addStretch(1);
    // Nothing is sorted here, so the list has to arrive heaviest first. mid stops at the end of
    // the list: five apps give three lines, two give two, and none leaves just the divider and the
    // disk line.
    for (const Core::WidgetSnapshot::App &app : snapshot.topApps.mid(0, maxApps)) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(
            new TextLine(WidgetStyle::oneLine(app.name), WidgetStyle::caption(), WidgetStyle::primary(), this), 1);
        auto *bytes = new TextLine(gigabyteString(app.bytes), WidgetStyle::caption(), WidgetStyle::secondary(), this);
        bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Keeps the figure at its size hint, so the name beside it, which has the stretch, takes
        // up any change in width.
        bytes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line->addWidget(bytes);
        details->addLayout(line);
    }

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    // The line is the frame's background, which Qt fills with the palette's Window colour only
    // when this is on.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, QColor(255, 255, 255, 40));
    divider->setPalette(dividerPalette);
    details->addWidget(divider);

    auto *disk = new QHBoxLayout;
    disk->setSpacing(4);
    auto *drive = new QLabel(this);
    // Taken from the caption font's line height, so the symbol is as tall as the text beside it.
    const int iconSize = QFontMetrics(WidgetStyle::caption()).height();
    drive->setPixmap(
        WidgetStyle::symbol(QStringLiteral("internaldrive"), WidgetStyle::secondary(), iconSize, devicePixelRatioF()));
    disk->addWidget(drive);
    disk->addWidget(new TextLine(gigabyteString(snapshot.diskFree) + QStringLiteral(" free"), WidgetStyle::caption(),
                                 WidgetStyle::secondary(), this),
                    1);
    details->addLayout(disk);
    details->addStretch(1);
    // The stretch gives the details the spare width, while the gauge column stays about as wide as
    // it asks to be.
    row->addLayout(details, 1);
}
