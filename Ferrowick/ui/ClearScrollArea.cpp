#include "Ferrowick/ui/ClearScrollArea.h"

ClearScrollArea::ClearScrollArea(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    // Handing a widget to a scroll area turns its background on.
    content->setAutoFillBackground(false);
}
