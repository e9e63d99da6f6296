#include "Ferrowick/features/guard/ui/GuardView.h"

GuardView::GuardView(AppModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("GuardView"));
}
