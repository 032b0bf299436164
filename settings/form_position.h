#pragma once
// Window positions: kept on screen, read from and written to an INI section.

#include <cstdint>
#include <optional>
#include <string>

class TIniFile;

struct TFormPosition {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  friend bool operator==(const TFormPosition&, const TFormPosition&) = default;
};

struct TScreenSize {
  int Width = 0;
  int Height = 0;
};

// A window whose bounds can be read and set (the desktop app adapts its
// windows to this; the core never sees a window type).
class TPositionedWindow {
 public:
  virtual ~TPositionedWindow() = default;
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
void SetPlatformScreenSize(std::optional<TScreenSize> size);
int ScreenWidth();
int ScreenHeight();

// The platform's main screen size (ScreenWidth, ScreenHeight).
TScreenSize PlatformScreenSize();

TFormPosition Position(std::int32_t Left, std::int32_t Top, std::int32_t Width, std::int32_t Height);

// Moves, then narrows, a position so that it lies on a screen of the given size.
void SanityPosition(TFormPosition& position, TScreenSize screen);
void SanityPosition(TFormPosition& position);  // on the platform's screen

// Sets the window's Left, Width, Top and Height, in this order, from a
// position clamped to the screen.
void SetPosition(TPositionedWindow& window, const TFormPosition& position, TScreenSize screen);
void SetPosition(TPositionedWindow& window, const TFormPosition& position);
TFormPosition GetPosition(const TPositionedWindow& window);

// One integer key of a section; def when the key is absent or not a number.
std::int32_t GetInteger(const TIniFile& ini, const std::string& section, const std::string& key,
                        std::int32_t def);

// Reads prefix+"Left", "Top", "Width", "Height", each defaulting to def's
// field, as they stand.
TFormPosition ReadPosition(const TIniFile& ini, const std::string& section, const std::string& prefix,
                           const TFormPosition& def);
// ReadPosition clamped to the screen.
TFormPosition LoadPosition(const TIniFile& ini, const std::string& section, const std::string& prefix,
                           const TFormPosition& def, TScreenSize screen);
TFormPosition LoadPosition(const TIniFile& ini, const std::string& section, const std::string& prefix,
                           const TFormPosition& def);
void SavePosition(TIniFile& ini, const std::string& section, const std::string& prefix,
                  const TFormPosition& position);
