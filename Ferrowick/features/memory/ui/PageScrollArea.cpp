/*
 * Builds a see-through scroll area around a single column and hands the column's layout back
 * through a pointer that must not be null.
 */
#include "Ferrowick/features/memory/ui/PageScrollArea.h"

#include <QScrollArea>
#include <QVBoxLayout>

QScrollArea *pageScrollArea(int inset, int spacing, QVBoxLayout **column, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    // The layout is installed before setWidget, as Qt requires for the content to show; setWidget
    // then takes ownership of the widget.
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(spacing);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on
    *column = layout;
    return scroll;
}
