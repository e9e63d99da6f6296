/*
 * Reads the system clock in milliseconds and keeps them as fractions of a second.
 */
#include "Core/Date.h"

#include <QDateTime>

namespace Core {

Date Date::now() { return Date{double(QDateTime::currentMSecsSinceEpoch()) / 1000.0}; }

} // namespace Core
