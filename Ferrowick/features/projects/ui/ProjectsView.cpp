#include "Ferrowick/features/projects/ui/ProjectsView.h"

ProjectsView::ProjectsView(AppModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("ProjectsView"));
}
