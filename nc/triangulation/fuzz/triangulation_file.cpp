// Fuzz target: the triangulation text file. The input is read by CALTriangulation::Load from a
// memory file; the triangulation is then boxed, given a fast grid, queried and written again.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include "nc/triangulation/mesh/triangles_store.h"
#include "nc/triangulation/mesh/triangulation.h"
#include "nc/triangulation/mesh/vert_manager.h"

namespace {

int MemoryFile() {
  static const int fd = memfd_create("triangulation", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = MemoryFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  CALVertManager vertices;
  CALTrianglesStore store;
  CALTriangulation trg(&store, &vertices);
  trg.Load(path.c_str());
  trg.CalcBox();
  CALBox3d<double> box;
  trg.CalcBoundingBox(box, -9999);
  // A grid over the box; cells are coarse enough for any box the file gives.
  trg.BuildFastGrid(std::max(1e-3, std::max(trg.GetBox().Width(), trg.GetBox().Height()) / 64));
  CALVec3d<double> q;
  double squared = 0;
  trg.Project(CALVec3d<double>(trg.GetBox().Center(), 0.0), 1.0, q, squared);
  trg.Save("/dev/null");
  return 0;
}
