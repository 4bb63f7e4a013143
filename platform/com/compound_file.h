#pragma once
// OLE compound files, the on-disk form of structured storage. A file is held in memory as a tree
// of storages and streams: documents are modest, so reading parses a whole file image at once and
// writing lays out a complete new image (version 3, 512-byte sectors). Version 4 files (4096-byte
// sectors) are read too. Reading checks every sector index, chain, directory index and size, so a
// damaged file gives a status, never a crash or an endless walk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/guid.h"
#include "platform/win/types.h"

namespace cfb {

enum class Status {
  Ok,
  NotCompoundFile,  // no compound-file signature
  InvalidHeader,    // signature present, header cut or with impossible fields
  Corrupt,          // a table, chain, directory entry or size does not hold together
  TooLarge,         // the tree does not fit a version 3 file
  InvalidName,      // an element name that cannot be written
};

constexpr size_t kMaxNameLength = 31;
constexpr uint32_t kMiniStreamCutoff = 4096;

// Order of sibling names in a storage: the shorter name first, then unit by unit after
// upper-casing. Names that compare equal are the same element.
int CompareNames(std::u16string_view a, std::u16string_view b);
// 1 to 31 units, none of '/', '\\', ':' and '!'.
bool IsValidName(std::u16string_view name);

struct Node {
  enum class Kind : uint8_t { Storage = 1, Stream = 2 };

  Node() = default;
  Node(Node&&) = default;
  Node& operator=(Node&&) = default;
  // Frees the subtree without recursion: a file may nest storages as deep as it likes.
  ~Node();

  std::u16string name;
  Kind kind = Kind::Stream;
  GUID clsid{};
  uint32_t stateBits = 0;
  uint64_t created = 0;   // FILETIME ticks; kept for storages only
  uint64_t modified = 0;
  std::vector<uint8_t> data;                    // stream bytes
  std::vector<std::unique_ptr<Node>> children;  // storage elements, in CompareNames order

  bool IsStorage() const { return kind == Kind::Storage; }
  Node* Find(std::u16string_view childName) const;
  // Adds a child whose name is not present yet; returns it.
  Node* Insert(std::unique_ptr<Node> child);
  // Takes a child out of the storage; null when there is none of that name.
  std::unique_ptr<Node> Remove(std::u16string_view childName);
  // A deep copy, made without recursion.
  std::unique_ptr<Node> Clone() const;
};

// True when the bytes start with the compound-file signature.
bool HasSignature(const uint8_t* data, size_t size);

// Parses a whole file image into root (a storage named "Root Entry"). Every size is checked
// against the image before anything is allocated for it; only std::bad_alloc escapes.
Status Read(const uint8_t* data, size_t size, Node& root);

// Lays out the tree under root as a complete version 3 file image.
Status Write(const Node& root, std::vector<uint8_t>& out);

}  // namespace cfb
