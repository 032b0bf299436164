#pragma once
// Window positions: kept on screen, read from and written to an INI section.

#include <cstdint>
#include <optional>
#include <string>

class IniFile;

struct FormPosition {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const FormPosition&, const FormPosition&) = default;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// A window whose bounds can be read and set (the desktop app adapts its
// windows to this; the core never sees a window type).
class PositionedWindow {
 public:
  virtual ~PositionedWindow() = default;
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetLeft(int value) = 0;
  virtual void SetTop(int value) = 0;
  virtual void SetWidth(int value) = 0;
  virtual void SetHeight(int value) = 0;
};

// Size of the main screen as the application set it (a desktop app sets it
// at start); 640 x 480 until then, or after SetPlatformScreenSize(nullopt).
void SetPlatformScreenSize(std::optional<ScreenSize> size);
int ScreenWidth();
int ScreenHeight();

// The platform's main screen size (ScreenWidth, ScreenHeight).
ScreenSize PlatformScreenSize();

FormPosition Position(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);

// Moves, then narrows, a position so that it lies on a screen of the given size.
void SanityPosition(FormPosition& position, ScreenSize screen);
void SanityPosition(FormPosition& position);  // on the platform's screen

// Sets the window's Left, Width, Top and Height, in this order, from a
// position clamped to the screen.
void SetPosition(PositionedWindow& window, const FormPosition& position, ScreenSize screen);
void SetPosition(PositionedWindow& window, const FormPosition& position);
FormPosition GetPosition(const PositionedWindow& window);

// One integer key of a section; def when the key is absent or not a number.
std::int32_t GetInteger(const IniFile& ini, const std::string& section, const std::string& key,
                        std::int32_t def);

// Reads prefix+"Left", "Top", "Width", "Height", each defaulting to def's
// field, as they stand.
FormPosition ReadPosition(const IniFile& ini, const std::string& section, const std::string& prefix,
                          const FormPosition& def);
// ReadPosition clamped to the screen.
FormPosition LoadPosition(const IniFile& ini, const std::string& section, const std::string& prefix,
                          const FormPosition& def, ScreenSize screen);
FormPosition LoadPosition(const IniFile& ini, const std::string& section, const std::string& prefix,
                          const FormPosition& def);
void SavePosition(IniFile& ini, const std::string& section, const std::string& prefix,
                  const FormPosition& position);
