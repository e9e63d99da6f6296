/*
 * Hands the parent to QWidget and names the object MemoryView.
 */
#include "Ferrowick/MemoryView.h"

MemoryView::MemoryView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MemoryView"));
}
