#pragma once
// Reads binary and ASCII STL files into CKorStlData. The system itself only writes STL; this
// reader is how tests, benchmarks and the NC bridge bring parts in.
//
// The reader trusts nothing it reads:
// - A file is binary when its size is exactly 84 + 50 * the triangle count of its header; a
//   header that begins with "solid" does not make it ASCII. Any other file must be ASCII text
//   that starts with "solid".
// - A binary count that disagrees with the size (a truncated or padded file), a NaN or infinite
//   coordinate, an ASCII facet with other than three vertices, a non-numeric or out-of-range
//   number, a keyword out of place or a file that ends before "endsolid" is an error: no body is
//   made and the error says what was wrong and where (triangle number or line).
// - Nothing is allocated from a count that the file size has not confirmed.
// Corners are kept in single precision; normals are computed from the corners (the normals in
// the file are read and checked, not kept).

#include <cstddef>
#include <cstdint>
#include <string>

#include "suitelibs/kernelbridge/stl_data.h"

class CKorStlLoader {
 public:
  // Reads the file at path; on success the body (one reference, the caller's), on failure null
  // with the reason in error.
  static CKorStlDataPtr Load(const char* path, std::string& error);
  // The same for the bytes of a file.
  static CKorStlDataPtr Read(const uint8_t* bytes, size_t size, std::string& error);
};
