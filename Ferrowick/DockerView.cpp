/*
 * Hands the parent to QWidget and names the object DockerView.
 */
#include "Ferrowick/DockerView.h"

DockerView::DockerView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DockerView"));
}
