/*
 * Hands the parent to QWidget and names the object ProjectsView.
 */
#include "Ferrowick/ProjectsView.h"

ProjectsView::ProjectsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ProjectsView"));
}
