/*
 * Hands the parent to QWidget and names the object HistoryView.
 */
#include "Ferrowick/HistoryView.h"

HistoryView::HistoryView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HistoryView"));
}
