#pragma once

#include "Ferrowick/shell/Composition.h"

#include <QList>

// The application's features. A new feature is its own folder and one line
// in this list; where its parts appear is up to their ranks, and the order
// its module is built in is up to what it reads.
QList<Feature> standardFeatures();
