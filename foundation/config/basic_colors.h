#pragma once
// The process-wide palette of 16 basic display colors, and a small flag word for display objects.

#include "platform/mfc/file.h"
#include "platform/win/types.h"

class CDsBasicColorsStorage {
 public:
  // Fills the palette from the installation's colors file, or with the built-in colors.
  CDsBasicColorsStorage();
  virtual ~CDsBasicColorsStorage() = default;
  CDsBasicColorsStorage(const CDsBasicColorsStorage&) = default;
  CDsBasicColorsStorage& operator=(const CDsBasicColorsStorage&) = default;

  static CDsBasicColorsStorage& GetInstance();

  int GetColorsCount() const { return kColorsCount; }
  // The color (red in the low byte, then green, then blue); 0 outside 0..15.
  COLORREF GetColor(int index) const;

 private:
  static constexpr int kColorsCount = 16;

  void SetDefaultColors();
  // Opens "RootCad" + "/dat/ColorsDefaults.dat" as text; false when there is no such file.
  bool OpenDefaultColorsDataFile(CStdioFile& file);
  // The next line's color; black when the line is missing.
  COLORREF GetColorFromFile(CStdioFile& file);

  COLORREF mColors[kColorsCount] = {};
};

class CDsFlags {
 public:
  CDsFlags(unsigned short flags = 0) : mFlags(flags) {}
  virtual ~CDsFlags() = default;

  // True when any bit of mask is set.
  bool Get(unsigned short mask) const { return (mFlags & mask) != 0; }
  void Set(unsigned short mask) { mFlags = static_cast<unsigned short>(mFlags | mask); }
  void Reset(unsigned short mask) { mFlags = static_cast<unsigned short>(mFlags & ~mask); }

 private:
  unsigned short mFlags;
};
