#include "Ferrowick/features/docker/ui/DockerView.h"

DockerView::DockerView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DockerView"));
}
