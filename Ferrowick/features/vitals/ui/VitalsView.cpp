#include "Ferrowick/features/vitals/ui/VitalsView.h"

VitalsView::VitalsView(AppModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("VitalsView"));
}
