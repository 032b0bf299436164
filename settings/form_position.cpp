/*
 * Keeps window bounds on a screen and stores them as four integer keys in an INI section. Loading
 * reads the keys, then clamps them through SanityPosition. SetPosition clamps a copy before
 * applying it to a PositionedWindow, while SavePosition writes the values unchanged. The screen
 * size lives in two atomics set by SetPlatformScreenSize and read through ScreenWidth and
 * ScreenHeight.
 */
#include "settings/form_position.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

#include "settings/ini_file.h"

namespace {

// Positions come from the settings file and may hold any 32-bit value, so the
// sums are formed in 64 bits and the results brought back into range.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

ScreenSize PlatformScreenSize() {
  return ScreenSize{ScreenWidth(), ScreenHeight()};
}

FormPosition Position(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  return FormPosition{left, top, width, height};
}

// Moves first and narrows only if moving is not enough. On a screen 1024 wide, left 900 and width
// 300 become left 724. Left 0 and width 2000 first give left -976, then left 0, then width 1024.
// Height and top follow the same steps.
void SanityPosition(FormPosition& p, ScreenSize screen) {
  const std::int64_t sw = screen.width, sh = screen.height;
  // The sums are formed in 64 bits, so left + width cannot overflow even for extreme stored
  // values.
  if (std::int64_t{p.left} + p.width > sw) p.left = Clamp32(sw - p.width);
  if (p.left < 0) p.left = 0;
  if (std::int64_t{p.left} + p.width > sw) p.width = Clamp32(sw);
  if (std::int64_t{p.top} + p.height > sh) p.top = Clamp32(sh - p.height);
  if (p.top < 0) p.top = 0;
  if (std::int64_t{p.top} + p.height > sh) p.height = Clamp32(sh);
}

void SanityPosition(FormPosition& position) {
  SanityPosition(position, PlatformScreenSize());
}

void SetPosition(PositionedWindow& window, const FormPosition& position, ScreenSize screen) {
  // The caller's position is left untouched; only the copy is clamped.
  FormPosition p = position;
  SanityPosition(p, screen);
  window.SetLeft(p.left);
  window.SetWidth(p.width);
  window.SetTop(p.top);
  window.SetHeight(p.height);
}

void SetPosition(PositionedWindow& window, const FormPosition& position) {
  SetPosition(window, position, PlatformScreenSize());
}

FormPosition GetPosition(const PositionedWindow& window) {
  return Position(window.Left(), window.Top(), window.Width(), window.Height());
}

std::int32_t GetInteger(const IniFile& ini, const std::string& section, const std::string& key,
                        std::int32_t def) {
  return ini.ReadInteger(section, key, def);
}

FormPosition ReadPosition(const IniFile& ini, const std::string& section, const std::string& prefix,
                          const FormPosition& def) {
  // Each key falls back to the matching field of def on its own, so a section holding only some of
  // the keys mixes stored and default values.
  return FormPosition{GetInteger(ini, section, prefix + "Left", def.left),
                      GetInteger(ini, section, prefix + "Top", def.top),
                      GetInteger(ini, section, prefix + "Width", def.width),
                      GetInteger(ini, section, prefix + "Height", def.height)};
}

FormPosition LoadPosition(const IniFile& ini, const std::string& section, const std::string& prefix,
                          const FormPosition& def, ScreenSize screen) {
  FormPosition p = ReadPosition(ini, section, prefix, def);
  SanityPosition(p, screen);
  return p;
}

FormPosition LoadPosition(const IniFile& ini, const std::string& section, const std::string& prefix,
                          const FormPosition& def) {
  return LoadPosition(ini, section, prefix, def, PlatformScreenSize());
}

void SavePosition(IniFile& ini, const std::string& section, const std::string& prefix,
                  const FormPosition& p) {
  // Values are saved as given, without clamping; clamping happens when they are loaded.
  ini.WriteInteger(section, prefix + "Left", p.left);
  ini.WriteInteger(section, prefix + "Top", p.top);
  ini.WriteInteger(section, prefix + "Width", p.width);
  ini.WriteInteger(section, prefix + "Height", p.height);
}

namespace {
// Atomics let one thread set the screen size while others read it without a data race.
std::atomic<int> screenWidth{0};
std::atomic<int> screenHeight{0};
}  // namespace

void SetPlatformScreenSize(std::optional<ScreenSize> size) {
  // nullopt stores 0, which the readers treat as unset and replace with 640 x 480.
  screenWidth.store(size ? size->width : 0);
  screenHeight.store(size ? size->height : 0);
}

int ScreenWidth() {
  const int width = screenWidth.load();
  // Zero or a negative width counts as unset, giving the 640 fallback.
  return width > 0 ? width : 640;
}

int ScreenHeight() {
  const int height = screenHeight.load();
  // The same rule as the width, with 480 as the fallback.
  return height > 0 ? height : 480;
}
