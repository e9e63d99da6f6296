/*
 * Hands the parent to QWidget and names the object CleanView.
 */
#include "Ferrowick/CleanView.h"

CleanView::CleanView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CleanView"));
}
