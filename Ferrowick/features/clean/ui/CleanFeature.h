#pragma once

#include "Ferrowick/shell/FeatureUi.h"

// The cleaner's parts of the shell: its palette commands and the
// reclaimable-space card on the overview.
FeatureUi cleanFeatureUi();
