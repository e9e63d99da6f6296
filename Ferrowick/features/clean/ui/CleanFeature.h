#pragma once

#include "Ferrowick/shell/FeatureUi.h"

// The cleaner's parts of the shell: the reclaimable-space card on the
// overview.
FeatureUi cleanFeatureUi();
