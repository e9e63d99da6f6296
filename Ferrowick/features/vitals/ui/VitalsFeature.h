#pragma once

#include "Ferrowick/shell/FeatureUi.h"

// The vitals feature's parts of the shell: the live tiles and the top-energy
// card on the overview.
FeatureUi vitalsFeatureUi();
