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

TScreenSize PlatformScreenSize() {
  return TScreenSize{ScreenWidth(), ScreenHeight()};
}

TFormPosition Position(std::int32_t Left, std::int32_t Top, std::int32_t Width, std::int32_t Height) {
  return TFormPosition{Left, Top, Width, Height};
}

void SanityPosition(TFormPosition& p, TScreenSize screen) {
  const std::int64_t sw = screen.Width, sh = screen.Height;
  if (std::int64_t{p.Left} + p.Width > sw) p.Left = Clamp32(sw - p.Width);
  if (p.Left < 0) p.Left = 0;
  if (std::int64_t{p.Left} + p.Width > sw) p.Width = Clamp32(sw);
  if (std::int64_t{p.Top} + p.Height > sh) p.Top = Clamp32(sh - p.Height);
  if (p.Top < 0) p.Top = 0;
  if (std::int64_t{p.Top} + p.Height > sh) p.Height = Clamp32(sh);
}

void SanityPosition(TFormPosition& position) {
  SanityPosition(position, PlatformScreenSize());
}

void SetPosition(TPositionedWindow& window, const TFormPosition& position, TScreenSize screen) {
  TFormPosition p = position;
  SanityPosition(p, screen);
  window.SetLeft(p.Left);
  window.SetWidth(p.Width);
  window.SetTop(p.Top);
  window.SetHeight(p.Height);
}

void SetPosition(TPositionedWindow& window, const TFormPosition& position) {
  SetPosition(window, position, PlatformScreenSize());
}

TFormPosition GetPosition(const TPositionedWindow& window) {
  return Position(window.Left(), window.Top(), window.Width(), window.Height());
}

std::int32_t GetInteger(const TIniFile& ini, const std::string& section, const std::string& key,
                        std::int32_t def) {
  return ini.ReadInteger(section, key, def);
}

TFormPosition ReadPosition(const TIniFile& ini, const std::string& section, const std::string& prefix,
                           const TFormPosition& def) {
  return TFormPosition{GetInteger(ini, section, prefix + "Left", def.Left),
                       GetInteger(ini, section, prefix + "Top", def.Top),
                       GetInteger(ini, section, prefix + "Width", def.Width),
                       GetInteger(ini, section, prefix + "Height", def.Height)};
}

TFormPosition LoadPosition(const TIniFile& ini, const std::string& section, const std::string& prefix,
                           const TFormPosition& def, TScreenSize screen) {
  TFormPosition p = ReadPosition(ini, section, prefix, def);
  SanityPosition(p, screen);
  return p;
}

TFormPosition LoadPosition(const TIniFile& ini, const std::string& section, const std::string& prefix,
                           const TFormPosition& def) {
  return LoadPosition(ini, section, prefix, def, PlatformScreenSize());
}

void SavePosition(TIniFile& ini, const std::string& section, const std::string& prefix,
                  const TFormPosition& p) {
  ini.WriteInteger(section, prefix + "Left", p.Left);
  ini.WriteInteger(section, prefix + "Top", p.Top);
  ini.WriteInteger(section, prefix + "Width", p.Width);
  ini.WriteInteger(section, prefix + "Height", p.Height);
}

namespace {
std::atomic<int> screenWidth{0};
std::atomic<int> screenHeight{0};
}  // namespace

void SetPlatformScreenSize(std::optional<TScreenSize> size) {
  screenWidth.store(size ? size->Width : 0);
  screenHeight.store(size ? size->Height : 0);
}

int ScreenWidth() {
  const int width = screenWidth.load();
  return width > 0 ? width : 640;
}

int ScreenHeight() {
  const int height = screenHeight.load();
  return height > 0 ? height : 480;
}
