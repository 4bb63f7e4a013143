#pragma once
// Shared by the foundry fuzz targets: a private folder for the process (fixed locations of the
// platform pointed into it) and small stream helpers.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/config/log_file.h"
#include "foundation/streams/memory_stream.h"
#include "platform/mfc/exceptions.h"
#include "platform/win/diag.h"
#include "platform/win/test_sandbox.h"

namespace korfuzz {

inline win::testing::Sandbox& Sandbox() {
  static win::testing::Sandbox sandbox;
  return sandbox;
}

// Makes the sandbox (once), puts the log into it and silences the platform's diagnostics, which
// refused inputs raise.
inline void Start(const char* name) {
  if (!Sandbox().Create(name)) abort();
  atexit([] { Sandbox().Remove(); });
  CKorLogFile().SetFileName((Sandbox().root / "data" / "fuzz.log").c_str());
  win::SetDiagnosticSink([](std::u16string_view) {});
}

inline std::filesystem::path Work() { return Sandbox().root / "work"; }

inline void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// All bytes of a stream from position 0, at most limit of them.
inline std::vector<uint8_t> Bytes(CDataStream& stream, size_t limit) {
  std::vector<uint8_t> out;
  stream.Seek(0, eSeekBegin);
  uint8_t chunk[4096];
  while (out.size() < limit) {
    const UINT got = stream.Read(chunk, static_cast<UINT>(std::min(sizeof chunk, limit - out.size())));
    if (got == 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  return out;
}

// Runs f; true when it returned normally. The streams throw eSaveStatus_, the class library
// CException pointers.
template <class F>
bool Survives(F&& f) {
  try {
    f();
    return true;
  } catch (eSaveStatus_) {
  } catch (CException* e) {
    e->Delete();
  }
  return false;
}

}  // namespace korfuzz
