#pragma once

#include "Ferrowick/features/clean/CleanStores.h"
#include "Ferrowick/shell/FeatureUi.h"

// The cleaner's parts of the shell: its page, its palette commands and the
// reclaimable-space card on the overview.
FeatureUi cleanFeatureUi();

// Each Clean tool's store, as the clean module provided them.
CleanStores cleanStoresOf(AppModel &model);
