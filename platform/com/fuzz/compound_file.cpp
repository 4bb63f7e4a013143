// Fuzz target: compound files. A file that reads is copied, written as a new image and read back
// to the same tree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/com/compound_file.h"

namespace {

// Everything a written image keeps: names, kinds, class ids, state bits, stream bytes, and the
// times of storages (the root keeps its modification time only).
bool SameTree(const cfb::Node& a, const cfb::Node& b) {
  std::vector<std::pair<const cfb::Node*, const cfb::Node*>> pending{{&a, &b}};
  bool root = true;
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x->name != y->name || x->kind != y->kind || !(x->clsid == y->clsid) || x->stateBits != y->stateBits ||
        x->data != y->data || x->children.size() != y->children.size())
      return false;
    if (x->IsStorage() && (x->modified != y->modified || (!root && x->created != y->created))) return false;
    root = false;
    for (size_t i = 0; i < x->children.size(); ++i) pending.emplace_back(x->children[i].get(), y->children[i].get());
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cfb::Node root;
  if (cfb::Read(data, size, root) != cfb::Status::Ok) return 0;
  std::unique_ptr<cfb::Node> copy = root.Clone();
  if (!SameTree(root, *copy)) std::abort();
  std::vector<uint8_t> image;
  // Everything read has names the writer takes and fits a version 3 file.
  if (cfb::Write(*copy, image) != cfb::Status::Ok) std::abort();
  cfb::Node back;
  if (cfb::Read(image.data(), image.size(), back) != cfb::Status::Ok || !SameTree(root, back)) std::abort();
  return 0;
}
