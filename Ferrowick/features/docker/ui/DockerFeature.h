#pragma once

#include "Ferrowick/shell/FeatureUi.h"

// The docker feature's parts of the shell: the containers card on the
// overview.
FeatureUi dockerFeatureUi();
