#include "Ferrowick/ui/PlainButton.h"

PlainButton::PlainButton(QWidget *parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

void PlainButton::paintEvent(QPaintEvent *) {}

bool PlainButton::hitButton(const QPoint &pos) const { return rect().contains(pos); }
