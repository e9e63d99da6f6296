#include "Ferrowick/ui/ClearScrollArea.h"

#include <QVBoxLayout>

ClearScrollArea::ClearScrollArea(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The area itself draws no focus: Tab goes to what it holds, and the
    // area scrolls to the widget that gets the focus.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    // Handing a widget to a scroll area turns its background on.
    content->setAutoFillBackground(false);
}

ClearScrollArea *ClearScrollArea::withColumn(int inset, int spacing, QVBoxLayout **column, QWidget *parent)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(spacing);
    *column = layout;
    return new ClearScrollArea(content, parent);
}
