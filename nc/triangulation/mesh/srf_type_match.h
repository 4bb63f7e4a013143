#pragma once
// The surface-type match rule used by every type filter of the triangulation.
//
// Surface types are 0 to 18; selectors stand for groups: -9999 all types, -9991 the part family
// (0, 10, 11, 12, 13, 14, 18), -9990 the check family (1, 15, 16, 17). Two numbers match when they
// are equal or when the smaller is a selector whose group holds the larger (-9999 also matches
// both family selectors). The rule is symmetric.

namespace NALSrfType {

constexpr int kAllTypes = -9999;
constexpr int kPartTypes = -9991;
constexpr int kCheckTypes = -9990;
constexpr int kDeletedType = 9;
constexpr int kNumTypes = 19;

constexpr bool InPartFamily(int t) { return t == 0 || (t >= 10 && t <= 14) || t == 18; }
constexpr bool InCheckFamily(int t) { return t == 1 || (t >= 15 && t <= 17); }

}  // namespace NALSrfType

constexpr bool MatchSrfType(int a, int b) {
  if (a == b) return true;
  const int lo = a < b ? a : b;
  const int hi = a < b ? b : a;
  if (lo == NALSrfType::kAllTypes) return true;
  if (lo == NALSrfType::kPartTypes) return NALSrfType::InPartFamily(hi);
  if (lo == NALSrfType::kCheckTypes) return NALSrfType::InCheckFamily(hi);
  return false;
}

// Members of the part family, and -9999.
constexpr bool IsPartSrfType(int t) { return t == NALSrfType::kAllTypes || NALSrfType::InPartFamily(t); }
// Members of the check family, and -9999.
constexpr bool IsCheckSrfType(int t) { return t == NALSrfType::kAllTypes || NALSrfType::InCheckFamily(t); }
