/*
 * Builds an empty widget that can be found by its object name.
 */
#include "Ferrowick/VitalsView.h"

VitalsView::VitalsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VitalsView"));
}
