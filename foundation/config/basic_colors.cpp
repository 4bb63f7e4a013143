#include "foundation/config/basic_colors.h"

#include <string>

#include "foundation/config/registry.h"
#include "platform/win/text.h"

namespace {

constexpr COLORREF Rgb(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

constexpr COLORREF kBuiltInColors[16] = {
    Rgb(255, 0, 0),     Rgb(255, 255, 0),   Rgb(0, 0, 255),     Rgb(0, 255, 0),
    Rgb(0, 255, 255),   Rgb(255, 0, 255),   Rgb(255, 255, 255), Rgb(0, 0, 0),
    Rgb(155, 180, 230), Rgb(210, 130, 255), Rgb(240, 160, 110), Rgb(170, 170, 170),
    Rgb(110, 255, 110), Rgb(0, 125, 200),   Rgb(255, 240, 120), Rgb(140, 140, 56),
};

// Columns of a line, cut to what the line holds; a part that is no number gives 0.
BYTE Component(const std::u16string& line, size_t start, size_t count) {
  if (start >= line.size()) return 0;
  return static_cast<BYTE>(_wtoi(line.substr(start, count).c_str()) & 0xFF);
}

}  // namespace

CDsBasicColorsStorage::CDsBasicColorsStorage() { SetDefaultColors(); }

CDsBasicColorsStorage& CDsBasicColorsStorage::GetInstance() {
  static CDsBasicColorsStorage* sBasicColorsStorage = new CDsBasicColorsStorage();
  return *sBasicColorsStorage;
}

COLORREF CDsBasicColorsStorage::GetColor(int index) const {
  return index >= 0 && index < kColorsCount ? mColors[index] : 0;
}

void CDsBasicColorsStorage::SetDefaultColors() {
  CStdioFile file;
  if (!OpenDefaultColorsDataFile(file)) {
    for (int i = 0; i < kColorsCount; ++i) mColors[i] = kBuiltInColors[i];
    return;
  }
  // Once the file is open it alone gives the colors: a short file means black for the rest.
  for (int i = 0; i < kColorsCount; ++i) mColors[i] = GetColorFromFile(file);
  try {
    file.Close();
  } catch (...) {
  }
}

bool CDsBasicColorsStorage::OpenDefaultColorsDataFile(CStdioFile& file) {
  CStringW root;
  CKorRegistry registry;
  if (!registry.Read(u"RootCad", root)) return false;
  CStringW path = root + u"/dat/ColorsDefaults.dat";
  try {
    return file.Open(path, CFile::modeRead | CFile::typeText) != FALSE;
  } catch (...) {
    return false;
  }
}

COLORREF CDsBasicColorsStorage::GetColorFromFile(CStdioFile& file) {
  CStringW text;
  try {
    if (!file.ReadString(text)) return 0;
  } catch (...) {
    return 0;
  }
  const std::u16string& line = text.Str();
  size_t blueStart = line.size() >= 3 ? line.size() - 3 : 0;
  return Rgb(Component(line, 0, 3), Component(line, 4, 3), Component(line, blueStart, 3));
}
