/*
 * Hands the parent to QWidget and names the object OverviewView.
 */
#include "Ferrowick/OverviewView.h"

OverviewView::OverviewView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OverviewView"));
}
