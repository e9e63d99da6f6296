/*
 * Hands the parent to QWidget and names the object LocalhostView.
 */
#include "Ferrowick/LocalhostView.h"

LocalhostView::LocalhostView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LocalhostView"));
}
