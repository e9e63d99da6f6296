/*
 * Hands the parent to QWidget and names the object GuardView.
 */
#include "Ferrowick/GuardView.h"

GuardView::GuardView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GuardView"));
}
