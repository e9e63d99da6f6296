#pragma once

#include "Ferrowick/shell/FeatureUi.h"

// The history feature's part of the shell: its page.
FeatureUi historyFeatureUi();
