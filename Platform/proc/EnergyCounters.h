#pragma once

namespace Platform {

// Linux keeps no energy counter per process (RAPL counts whole packages, and
// only for root), so energy use is never measured here: energy figures stay
// 0 and the views say that they are not measured.
inline constexpr bool perProcessEnergyMeasured = false;

} // namespace Platform
