#include "Ferrowick/features/clean/ui/CleanView.h"

CleanView::CleanView(AppModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("CleanView"));
}
