#pragma once

#include "Ferrowick/shell/Composition.h"

#include <QList>

// The application's features: the engine's modules (`standardModules`, the
// list the engine's tests and the tools build too) and the features' parts of
// the shell. A new feature is its own folder and one line in each list it
// has a part in; where its parts appear is up to their ranks, and the order
// its module is built in is up to what it needs.
QList<Feature> standardFeatures();
