#include "Ferrowick/features/memory/ui/MemoryView.h"

MemoryView::MemoryView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MemoryView"));
}
