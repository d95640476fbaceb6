// The fixed description of the program that the framework needs before it opens a
// window: identity, package information, the default window icon and the one
// capability granting the framework's built-in operations.
#pragma once

#include <span>
#include <string_view>

#include "framework/context.h"

namespace velmora::manifest {

fw::ProductConfig product_config();
fw::PackageInfo package_info();

// The bundle icon decoded at build time: 256 x 256 8-bit RGBA.
fw::Icon default_window_icon();

// A group of the framework's built-in operations and the ones granted of it.
struct BuiltinGroup {
  std::string_view name;
  std::span<const std::string_view> granted;
};

// Every built-in group the capability grants from, with its granted operations.
std::span<const BuiltinGroup> granted_builtins();

// "default": the granted built-ins as "<group>.<op>", for the `bilibili-browser`,
// `control` and `wallpaper` windows and pages of our own origin only.
fw::Capability default_capability();

}  // namespace velmora::manifest
