#include "Ferrowick/features/history/ui/HistoryView.h"

HistoryView::HistoryView(AppModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("HistoryView"));
}
