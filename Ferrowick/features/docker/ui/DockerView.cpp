#include "Ferrowick/features/docker/ui/DockerView.h"

DockerView::DockerView(AppModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("DockerView"));
}
