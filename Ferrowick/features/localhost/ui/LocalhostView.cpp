#include "Ferrowick/features/localhost/ui/LocalhostView.h"

LocalhostView::LocalhostView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LocalhostView"));
}
