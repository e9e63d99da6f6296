#pragma once

#include "Ferrowick/shell/FeatureUi.h"

// The overview feature's part of the shell: its page.
FeatureUi overviewFeatureUi();
