#include "Ferrowick/features/projects/ui/ProjectsView.h"

ProjectsView::ProjectsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ProjectsView"));
}
