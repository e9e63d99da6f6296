#include "Ferrowick/features/history/ui/HistoryView.h"

HistoryView::HistoryView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HistoryView"));
}
