#include "Ferrowick/features/clean/ui/CleanView.h"

CleanView::CleanView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CleanView"));
}
