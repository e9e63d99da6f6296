#pragma once

#include <optional>

namespace Platform::Appearance {

// The desktop's colour-scheme preference from the settings portal: true for
// dark, false for light, nothing when the desktop states no preference or
// there is no portal.
std::optional<bool> systemPrefersDark();

} // namespace Platform::Appearance
