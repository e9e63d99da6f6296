#include "Ferrowick/features/memory/ui/MemoryView.h"

MemoryView::MemoryView(AppModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("MemoryView"));
}
