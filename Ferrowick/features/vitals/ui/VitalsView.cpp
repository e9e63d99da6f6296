#include "Ferrowick/features/vitals/ui/VitalsView.h"

#include <algorithm>
#include <cmath>

QString percentString(double fraction)
{
    const double scaled = std::round(fraction * 100); // std::round goes away from zero at halves
    // Callers pass finite fractions; anything else must still not overflow.
    const double bounded = std::isfinite(scaled) ? std::clamp(scaled, -1e15, 1e15) : 0.0;
    return QString::number(qint64(bounded)) + u'%';
}

VitalsView::VitalsView(AppModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("VitalsView"));
}
