#include "Ferrowick/features/localhost/ui/LocalhostView.h"

LocalhostView::LocalhostView(AppModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("LocalhostView"));
}
