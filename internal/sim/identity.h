#pragma once

// What the simulated device says about itself, the same in every service that says it.

namespace kelvo::sim {

inline constexpr char kSimProduct[] = "C64 Ultimate (sim)";
inline constexpr char kSimFPGAVersion[] = "121";
inline constexpr char kSimCoreVersion[] = "1.45";  // Ultimate 64 class only
inline constexpr char kSimUniqueId[] = "5137A0";

}  // namespace kelvo::sim
