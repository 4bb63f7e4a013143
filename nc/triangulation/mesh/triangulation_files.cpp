// The triangulation text file (Save, Load) and the ASCII STL file (SaveAsSTL).
//
// Text file: line 1 minimum x and y of the box, line 2 maximum x and y, line 3 the triangle
// count, then per triangle the x y z of its three corners on three lines and an empty line.
// Doubles have 11 significant digits in the general format (the C locale's "%.11g"); the STL
// file's numbers have 6 ("%g"). Neither file carries face infos, surface types or neighbours.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "nc/triangulation/mesh/triangulation.h"

namespace {

struct CFileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using CFile = std::unique_ptr<FILE, CFileCloser>;

// A double in the general format with the given significant digits, independent of the locale.
void Put(std::string& out, double v, int digits) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, digits);
  out.append(buffer, result.ptr);
}

void PutPoint(std::string& out, const CALVec3d<double>& p, int digits) {
  Put(out, p.x, digits);
  out += ' ';
  Put(out, p.y, digits);
  out += ' ';
  Put(out, p.z, digits);
  out += '\n';
}

bool WriteAll(FILE* f, const std::string& text) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); }

// Whitespace-separated numbers of a text file.
class CNumberReader {
 public:
  explicit CNumberReader(FILE* f) : mFile(f) {}

  bool Next(double& v) {
    std::string token;
    if (!Token(token)) return false;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, v);
    return ec == std::errc() && end == last;
  }
  bool Next(int64_t& v) {
    std::string token;
    if (!Token(token)) return false;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, v);
    return ec == std::errc() && end == last;
  }

 private:
  bool Token(std::string& token) {
    int c;
    while ((c = std::getc(mFile)) != EOF && IsSpace(c)) {
    }
    while (c != EOF && !IsSpace(c)) {
      // A token longer than any number is no number.
      if (token.size() > 64) return false;
      token += static_cast<char>(c);
      c = std::getc(mFile);
    }
    return !token.empty();
  }
  static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

  FILE* mFile;
};

}  // namespace

void CALTriangulation::Save(const char* path) {
  CalcBox();
  CFile f(std::fopen(path, "wb"));
  if (!f) return;
  std::string text;
  Put(text, mBox.mMin.x, 11);
  text += ' ';
  Put(text, mBox.mMin.y, 11);
  text += '\n';
  Put(text, mBox.mMax.x, 11);
  text += ' ';
  Put(text, mBox.mMax.y, 11);
  text += '\n';
  text += std::to_string(mTriangles.Count());
  text += '\n';
  for (const CALTriangle* t : mTriangles) {
    for (int k = 0; k < 3; ++k) PutPoint(text, t->Pos(k), 11);
    text += '\n';
    if (text.size() > (1 << 20)) {
      if (!WriteAll(f.get(), text)) return;
      text.clear();
    }
  }
  WriteAll(f.get(), text);
}

void CALTriangulation::SaveAsSTL(const char* path) {
  CFile f(std::fopen(path, "wb"));
  if (!f) return;
  std::string text = "solid ascii\n";
  for (const CALTriangle* t : mTriangles) {
    CALVec3d<double> n = t->Cross();
    n.Normalize();
    text += "facet normal ";
    PutPoint(text, n, 6);
    text += "outer loop\n";
    for (int k = 0; k < 3; ++k) {
      text += "vertex ";
      PutPoint(text, t->Pos(k), 6);
    }
    text += "endloop\nendfacet\n";
    if (text.size() > (1 << 20)) {
      if (!WriteAll(f.get(), text)) return;
      text.clear();
    }
  }
  text += "endsolid\n";
  WriteAll(f.get(), text);
}

void CALTriangulation::Load(const char* path) {
  Clear();
  CFile f(std::fopen(path, "rb"));
  if (!f) return;
  CNumberReader reader(f.get());
  // Numbers that are not finite count as unreadable: reading stops there.
  const auto next = [&reader](double& v) { return reader.Next(v) && std::isfinite(v); };
  double box[4];
  for (double& v : box)
    if (!next(v)) return;
  // A box turned inside out cannot hold the corners: the file is refused.
  if (box[0] > box[2] || box[1] > box[3]) return;
  int64_t count = 0;
  if (!reader.Next(count)) return;
  mBox = CALBox2d<double>(box[0], box[1], box[2], box[3]);
  mVertManager->SetSortBox(mBox, 1e-8);
  // A triangle is made only from nine numbers read; a file that ends early or holds something
  // else keeps the triangles before it.
  for (int64_t t = 0; t < count; ++t) {
    double c[9];
    bool whole = true;
    for (double& v : c)
      if (!(whole = next(v))) break;
    if (!whole) break;
    CALVertManager::CVertex* p0 = mVertManager->AddVertex({c[0], c[1], c[2]});
    CALVertManager::CVertex* p1 = mVertManager->AddVertex({c[3], c[4], c[5]});
    CALVertManager::CVertex* p2 = mVertManager->AddVertex({c[6], c[7], c[8]});
    mTriangles.PushBack(mTrgStore->NewTriangle(p0, p1, p2));
  }
  SetNeighbours();
}
