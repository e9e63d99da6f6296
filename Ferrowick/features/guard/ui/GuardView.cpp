#include "Ferrowick/features/guard/ui/GuardView.h"

GuardView::GuardView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GuardView"));
}
