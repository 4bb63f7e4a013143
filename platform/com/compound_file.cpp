#include "platform/com/compound_file.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "platform/win/text.h"

namespace cfb {

namespace {

constexpr uint32_t MAXREGSECT = 0xFFFFFFFAu;
constexpr uint32_t DIFSECT = 0xFFFFFFFCu;
constexpr uint32_t FATSECT = 0xFFFFFFFDu;
constexpr uint32_t ENDOFCHAIN = 0xFFFFFFFEu;
constexpr uint32_t FREESECT = 0xFFFFFFFFu;
constexpr uint32_t NOSTREAM = 0xFFFFFFFFu;

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
constexpr size_t kHeaderDifatCount = 109;
constexpr size_t kEntrySize = 128;
constexpr uint32_t kMiniSectorSize = 64;

constexpr uint8_t kTypeStorage = 1;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;
constexpr uint8_t kRed = 0;
constexpr uint8_t kBlack = 1;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// ---------------------------------------------------------------------------------------------
// Reading

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  Status Run(Node& root) {
    if (Status s = ReadHeader(); s != Status::Ok) return s;
    if (Status s = ReadFat(); s != Status::Ok) return s;
    if (Status s = ReadDirectory(); s != Status::Ok) return s;
    return ReadTree(root);
  }

 private:
  const uint8_t* Sector(uint32_t s) const { return data_ + (static_cast<size_t>(s) + 1) * sectorSize_; }

  // Takes a sector for one structure; a sector out of range or taken twice (a loop, or two
  // chains sharing sectors) makes the file corrupt.
  bool Claim(uint32_t s) {
    if (s >= sectorCount_ || claimed_[s]) return false;
    claimed_[s] = 1;
    return true;
  }

  // Follows a FAT chain from start: `wanted` sectors, or the whole chain when toEnd.
  Status FatChain(uint32_t start, uint64_t wanted, bool toEnd, std::vector<uint32_t>& out) {
    out.clear();
    if (!toEnd && wanted > sectorCount_) return Status::Corrupt;
    uint32_t s = start;
    while (toEnd || out.size() < wanted) {
      if (s == ENDOFCHAIN) {
        if (toEnd) return Status::Ok;
        return Status::Corrupt;  // chain shorter than the size says
      }
      if (s >= fat_.size() || !Claim(s)) return Status::Corrupt;
      out.push_back(s);
      s = fat_[s];
    }
    return Status::Ok;
  }

  Status ReadHeader() {
    if (size_ < sizeof(kSignature) || std::memcmp(data_, kSignature, sizeof(kSignature)) != 0)
      return Status::NotCompoundFile;
    if (size_ < kHeaderSize) return Status::InvalidHeader;
    const uint8_t* h = data_;
    major_ = Get16(h + 26);
    uint16_t byteOrder = Get16(h + 28);
    uint16_t shift = Get16(h + 30);
    uint16_t miniShift = Get16(h + 32);
    if (byteOrder != 0xFFFE || miniShift != 6 || Get32(h + 56) != kMiniStreamCutoff) return Status::InvalidHeader;
    if (!((major_ == 3 && shift == 9) || (major_ == 4 && shift == 12))) return Status::InvalidHeader;
    sectorSize_ = 1u << shift;
    if (size_ < sectorSize_) return Status::InvalidHeader;
    uint64_t count = (size_ - sectorSize_) / sectorSize_;
    if (count > MAXREGSECT) count = MAXREGSECT;  // sector numbers stop there
    sectorCount_ = static_cast<uint32_t>(count);
    claimed_.assign(sectorCount_, 0);
    fatCount_ = Get32(h + 44);
    dirStart_ = Get32(h + 48);
    miniFatStart_ = Get32(h + 60);
    difatStart_ = Get32(h + 68);
    difatCount_ = Get32(h + 72);
    return Status::Ok;
  }

  Status ReadFat() {
    if (fatCount_ > sectorCount_ || difatCount_ > sectorCount_) return Status::Corrupt;
    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(fatCount_);
    for (size_t i = 0; i < kHeaderDifatCount && fatSectors.size() < fatCount_; ++i)
      fatSectors.push_back(Get32(data_ + 76 + 4 * i));
    const uint32_t perSector = sectorSize_ / 4;
    uint32_t d = difatStart_;
    for (uint32_t n = 0; fatSectors.size() < fatCount_; ++n) {
      if (n >= difatCount_ || !Claim(d)) return Status::Corrupt;
      const uint8_t* p = Sector(d);
      for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount_; ++i)
        fatSectors.push_back(Get32(p + 4 * i));
      d = Get32(p + 4 * (perSector - 1));
    }
    fat_.reserve(static_cast<size_t>(fatCount_) * perSector);
    for (uint32_t s : fatSectors) {
      if (!Claim(s)) return Status::Corrupt;
      const uint8_t* p = Sector(s);
      for (uint32_t i = 0; i < perSector; ++i) fat_.push_back(Get32(p + 4 * i));
    }
    return Status::Ok;
  }

  Status ReadDirectory() {
    std::vector<uint32_t> chain;
    if (Status s = FatChain(dirStart_, 0, true, chain); s != Status::Ok) return s;
    if (chain.empty()) return Status::Corrupt;
    dir_.reserve(chain.size() * sectorSize_);
    for (uint32_t s : chain) dir_.insert(dir_.end(), Sector(s), Sector(s) + sectorSize_);
    entryCount_ = static_cast<uint32_t>(dir_.size() / kEntrySize);

    const uint8_t* root = Entry(0);
    if (root[66] != kTypeRoot) return Status::Corrupt;
    uint64_t miniSize = EntrySize(root);
    if (!FitsFile(miniSize)) return Status::Corrupt;
    if (miniSize > 0) {
      if (Status s = FatChain(Get32(root + 116), CeilDiv(miniSize, sectorSize_), false, chain); s != Status::Ok)
        return s;
      miniStream_.resize(miniSize);
      CopyChain(chain, sectorSize_, [&](uint32_t s) { return Sector(s); }, miniStream_);
      miniClaimed_.assign(CeilDiv(miniSize, kMiniSectorSize), 0);
      if (miniFatStart_ != ENDOFCHAIN && miniFatStart_ != FREESECT) {
        if (Status s = FatChain(miniFatStart_, 0, true, chain); s != Status::Ok) return s;
        miniFat_.reserve(chain.size() * (sectorSize_ / 4));
        for (uint32_t s : chain)
          for (uint32_t i = 0; i < sectorSize_ / 4; ++i) miniFat_.push_back(Get32(Sector(s) + 4 * i));
      }
    }
    return Status::Ok;
  }

  const uint8_t* Entry(uint32_t i) const { return dir_.data() + static_cast<size_t>(i) * kEntrySize; }

  // A stream's bytes lie in the file's sectors, so no size beyond them can be true. Checked
  // before any arithmetic on the size: a size near 2^64 would wrap the sector count to 0.
  bool FitsFile(uint64_t size) const { return size <= static_cast<uint64_t>(sectorCount_) * sectorSize_; }

  // Version 3 files keep stream sizes below 2 GB; old writers left garbage in the high half.
  uint64_t EntrySize(const uint8_t* e) const { return major_ == 3 ? Get32(e + 120) : Get64(e + 120); }

  template <typename SectorAt>
  static void CopyChain(const std::vector<uint32_t>& chain, uint32_t unit, SectorAt at, std::vector<uint8_t>& out) {
    size_t offset = 0;
    for (uint32_t s : chain) {
      size_t n = std::min<size_t>(unit, out.size() - offset);
      std::memcpy(out.data() + offset, at(s), n);
      offset += n;
    }
  }

  Status ReadStreamData(const uint8_t* e, std::vector<uint8_t>& out) {
    uint64_t size = EntrySize(e);
    if (size == 0) return Status::Ok;
    if (!FitsFile(size)) return Status::Corrupt;
    uint32_t start = Get32(e + 116);
    std::vector<uint32_t> chain;
    if (size >= kMiniStreamCutoff) {
      if (Status s = FatChain(start, CeilDiv(size, sectorSize_), false, chain); s != Status::Ok) return s;
      out.resize(size);
      CopyChain(chain, sectorSize_, [&](uint32_t s) { return Sector(s); }, out);
      return Status::Ok;
    }
    const uint64_t wanted = CeilDiv(size, kMiniSectorSize);
    uint32_t m = start;
    for (uint64_t i = 0; i < wanted; ++i) {
      if (m >= miniFat_.size() || m >= miniClaimed_.size() || miniClaimed_[m]) return Status::Corrupt;
      // The mini stream may end inside its last mini sector; the bytes taken must lie inside it.
      uint64_t take = i + 1 < wanted ? kMiniSectorSize : size - i * kMiniSectorSize;
      if (static_cast<uint64_t>(m) * kMiniSectorSize + take > miniStream_.size()) return Status::Corrupt;
      miniClaimed_[m] = 1;
      chain.push_back(m);
      m = miniFat_[m];
    }
    out.resize(size);
    CopyChain(chain, kMiniSectorSize, [&](uint32_t s) { return miniStream_.data() + s * kMiniSectorSize; }, out);
    return Status::Ok;
  }

  static bool EntryName(const uint8_t* e, std::u16string& name) {
    uint16_t bytes = Get16(e + 64);
    if (bytes < 2 || bytes > 64 || bytes % 2 != 0) return false;
    name.clear();
    for (size_t i = 0; i + 1 < bytes / 2u; ++i) name.push_back(static_cast<char16_t>(Get16(e + 2 * i)));
    return !name.empty();
  }

  static void EntryCommon(const uint8_t* e, Node& node) {
    node.clsid = win::GuidFromBytes(e + 80);
    node.stateBits = Get32(e + 96);
    node.created = Get64(e + 100);
    node.modified = Get64(e + 108);
  }

  // Walks the sibling trees without recursion; every entry may be reached once only, so a cycle
  // or a shared subtree is found.
  Status ReadTree(Node& root) {
    root = Node{};
    root.name = u"Root Entry";
    root.kind = Node::Kind::Storage;
    const uint8_t* rootEntry = Entry(0);
    EntryCommon(rootEntry, root);

    std::vector<uint8_t> seen(entryCount_, 0);
    seen[0] = 1;
    struct Pending {
      uint32_t top;
      Node* parent;
    };
    std::vector<Pending> storages{{Get32(rootEntry + 76), &root}};
    std::vector<uint32_t> siblings;
    while (!storages.empty()) {
      Pending work = storages.back();
      storages.pop_back();
      siblings.clear();
      if (work.top != NOSTREAM) siblings.push_back(work.top);
      while (!siblings.empty()) {
        uint32_t i = siblings.back();
        siblings.pop_back();
        if (i >= entryCount_ || seen[i]) return Status::Corrupt;
        seen[i] = 1;
        const uint8_t* e = Entry(i);
        uint8_t type = e[66];
        if (type != kTypeStorage && type != kTypeStream) return Status::Corrupt;
        auto node = std::make_unique<Node>();
        if (!EntryName(e, node->name)) return Status::Corrupt;
        node->kind = type == kTypeStorage ? Node::Kind::Storage : Node::Kind::Stream;
        EntryCommon(e, *node);
        if (type == kTypeStream) {
          if (Status s = ReadStreamData(e, node->data); s != Status::Ok) return s;
        }
        if (work.parent->Find(node->name)) return Status::Corrupt;
        Node* added = work.parent->Insert(std::move(node));
        if (type == kTypeStorage) storages.push_back({Get32(e + 76), added});
        for (uint32_t side : {Get32(e + 68), Get32(e + 72)})
          if (side != NOSTREAM) siblings.push_back(side);
      }
    }
    return Status::Ok;
  }

  const uint8_t* data_;
  size_t size_;
  uint16_t major_ = 3;
  uint32_t sectorSize_ = 512;
  uint32_t sectorCount_ = 0;
  uint32_t fatCount_ = 0, dirStart_ = 0, miniFatStart_ = 0, difatStart_ = 0, difatCount_ = 0;
  std::vector<uint8_t> claimed_;
  std::vector<uint32_t> fat_;
  std::vector<uint8_t> dir_;
  uint32_t entryCount_ = 0;
  std::vector<uint8_t> miniStream_;
  std::vector<uint32_t> miniFat_;
  std::vector<uint8_t> miniClaimed_;
};

// ---------------------------------------------------------------------------------------------
// Writing

struct DirRecord {
  const Node* node = nullptr;
  uint32_t left = NOSTREAM, right = NOSTREAM, child = NOSTREAM;
  uint8_t color = kBlack;
  uint32_t start = ENDOFCHAIN;
  uint64_t size = 0;
};

// Builds a balanced tree over ids[lo, hi) (already in name order). Subtree sizes differ by one
// at most, so all levels but the last are full; colouring that last level red keeps the
// red-black rules.
uint32_t BuildSiblingTree(std::vector<DirRecord>& dir, const std::vector<uint32_t>& ids, size_t lo, size_t hi,
                          unsigned depth, unsigned fullLevels) {
  if (lo >= hi) return NOSTREAM;
  size_t mid = lo + (hi - lo) / 2;
  uint32_t id = ids[mid];
  dir[id].left = BuildSiblingTree(dir, ids, lo, mid, depth + 1, fullLevels);
  dir[id].right = BuildSiblingTree(dir, ids, mid + 1, hi, depth + 1, fullLevels);
  dir[id].color = depth >= fullLevels ? kRed : kBlack;
  return id;
}

unsigned FloorLog2(uint64_t v) {
  unsigned r = 0;
  while (v >>= 1) ++r;
  return r;
}

void PutChain(std::vector<uint32_t>& table, uint32_t start, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i)
    table[start + i] = i + 1 < count ? static_cast<uint32_t>(start + i + 1) : ENDOFCHAIN;
}

}  // namespace

int CompareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = win::ToUpper(a[i]), y = win::ToUpper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool IsValidName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  return name.find_first_of(u"/\\:!") == std::u16string_view::npos;
}

Node* Node::Find(std::u16string_view childName) const {
  auto it = std::lower_bound(children.begin(), children.end(), childName,
                             [](const std::unique_ptr<Node>& n, std::u16string_view k) { return CompareNames(n->name, k) < 0; });
  return it != children.end() && CompareNames((*it)->name, childName) == 0 ? it->get() : nullptr;
}

Node* Node::Insert(std::unique_ptr<Node> child) {
  auto it = std::lower_bound(children.begin(), children.end(), child->name,
                             [](const std::unique_ptr<Node>& n, const std::u16string& k) { return CompareNames(n->name, k) < 0; });
  return children.insert(it, std::move(child))->get();
}

std::unique_ptr<Node> Node::Remove(std::u16string_view childName) {
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (CompareNames((*it)->name, childName) == 0) {
      std::unique_ptr<Node> out = std::move(*it);
      children.erase(it);
      return out;
    }
  }
  return nullptr;
}

Node::~Node() {
  // Children are taken out before their node goes, so each node is freed without children below.
  std::vector<std::unique_ptr<Node>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<Node> n = std::move(pending.back());
    pending.pop_back();
    for (auto& c : n->children) pending.push_back(std::move(c));
    n->children.clear();
  }
}

std::unique_ptr<Node> Node::Clone() const {
  auto copyOne = [](const Node& from) {
    auto to = std::make_unique<Node>();
    to->name = from.name;
    to->kind = from.kind;
    to->clsid = from.clsid;
    to->stateBits = from.stateBits;
    to->created = from.created;
    to->modified = from.modified;
    to->data = from.data;
    to->children.reserve(from.children.size());
    return to;
  };
  std::unique_ptr<Node> top = copyOne(*this);
  std::vector<std::pair<const Node*, Node*>> pending{{this, top.get()}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    for (const auto& c : from->children) {
      to->children.push_back(copyOne(*c));
      pending.emplace_back(c.get(), to->children.back().get());
    }
  }
  return top;
}

bool HasSignature(const uint8_t* data, size_t size) {
  return size >= sizeof(kSignature) && std::memcmp(data, kSignature, sizeof(kSignature)) == 0;
}

Status Read(const uint8_t* data, size_t size, Node& root) {
  try {
    Reader reader(data, size);
    return reader.Run(root);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A size or count that no check above caught still makes a damaged file, never an abort.
    return Status::Corrupt;
  }
}

Status Write(const Node& root, std::vector<uint8_t>& out) {
  constexpr uint32_t kSector = 512;
  constexpr uint32_t kPerSector = kSector / 4;
  constexpr uint64_t kMaxStream = 0x7FFFFFFFu;

  // Directory: entry 0 is the root; each storage's children take consecutive ids.
  std::vector<DirRecord> dir(1);
  dir[0].node = &root;
  std::vector<uint32_t> ids;
  for (size_t s = 0; s < dir.size(); ++s) {
    const Node* storage = dir[s].node;
    if (!storage->IsStorage() || storage->children.empty()) continue;
    ids.clear();
    for (const auto& c : storage->children) {
      ids.push_back(static_cast<uint32_t>(dir.size()));
      dir.push_back(DirRecord{});
      dir.back().node = c.get();
    }
    std::sort(ids.begin(), ids.end(),
              [&](uint32_t a, uint32_t b) { return CompareNames(dir[a].node->name, dir[b].node->name) < 0; });
    dir[s].child = BuildSiblingTree(dir, ids, 0, ids.size(), 0, FloorLog2(ids.size() + 1));
  }

  // Sizes of every area, in sectors and mini sectors.
  uint64_t miniSectors = 0, bigSectors = 0;
  // Names read from other writers may hold any units; only the length limits what can be stored.
  for (size_t i = 1; i < dir.size(); ++i) {
    const std::u16string& name = dir[i].node->name;
    if (name.empty() || name.size() > kMaxNameLength) return Status::InvalidName;
  }
  for (const DirRecord& r : dir) {
    if (r.node->IsStorage()) continue;
    uint64_t size = r.node->data.size();
    if (size > kMaxStream) return Status::TooLarge;
    if (size >= kMiniStreamCutoff)
      bigSectors += CeilDiv(size, kSector);
    else
      miniSectors += CeilDiv(size, kMiniSectorSize);
  }
  const uint64_t miniStreamSize = miniSectors * kMiniSectorSize;
  const uint64_t miniStreamSectors = CeilDiv(miniStreamSize, kSector);
  const uint64_t miniFatSectors = CeilDiv(miniSectors, kPerSector);
  const uint64_t dirSectors = CeilDiv(dir.size(), kSector / kEntrySize);
  const uint64_t dataSectors = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;
  uint64_t fatSectors = 0, difatSectors = 0;
  for (;;) {
    uint64_t total = dataSectors + fatSectors + difatSectors;
    uint64_t f = CeilDiv(total, kPerSector);
    uint64_t d = f > kHeaderDifatCount ? CeilDiv(f - kHeaderDifatCount, kPerSector - 1) : 0;
    if (f == fatSectors && d == difatSectors) break;
    fatSectors = f;
    difatSectors = d;
  }
  const uint64_t total = dataSectors + fatSectors + difatSectors;
  if (total > MAXREGSECT || miniStreamSize > kMaxStream) return Status::TooLarge;

  // Placement: FAT, DIFAT, directory, mini FAT, mini stream, then the large streams.
  const uint32_t fatStart = 0;
  const uint32_t difatStart = static_cast<uint32_t>(fatSectors);
  const uint32_t dirStart = static_cast<uint32_t>(difatStart + difatSectors);
  const uint32_t miniFatStart = static_cast<uint32_t>(dirStart + dirSectors);
  const uint32_t miniStreamStart = static_cast<uint32_t>(miniFatStart + miniFatSectors);
  uint32_t nextBig = static_cast<uint32_t>(miniStreamStart + miniStreamSectors);

  std::vector<uint32_t> fat(fatSectors * kPerSector, FREESECT);
  std::vector<uint32_t> miniFat(miniFatSectors * kPerSector, FREESECT);
  for (uint64_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = FATSECT;
  for (uint64_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = DIFSECT;
  PutChain(fat, dirStart, dirSectors);
  PutChain(fat, miniFatStart, miniFatSectors);
  PutChain(fat, miniStreamStart, miniStreamSectors);

  out.assign((total + 1) * kSector, 0);
  auto sector = [&](uint64_t s) { return out.data() + (s + 1) * kSector; };
  uint8_t* miniStream = sector(miniStreamStart);  // the mini stream's sectors are consecutive
  uint32_t nextMini = 0;
  for (DirRecord& r : dir) {
    if (r.node->IsStorage()) {
      bool isRoot = &r == dir.data();
      r.start = isRoot ? (miniStreamSize ? miniStreamStart : ENDOFCHAIN) : 0;
      r.size = isRoot ? miniStreamSize : 0;
      continue;
    }
    const std::vector<uint8_t>& bytes = r.node->data;
    r.size = bytes.size();
    if (bytes.empty()) continue;
    if (bytes.size() >= kMiniStreamCutoff) {
      uint64_t n = CeilDiv(bytes.size(), kSector);
      r.start = nextBig;
      PutChain(fat, nextBig, n);
      std::memcpy(sector(nextBig), bytes.data(), bytes.size());
      nextBig = static_cast<uint32_t>(nextBig + n);
    } else {
      uint64_t n = CeilDiv(bytes.size(), kMiniSectorSize);
      r.start = nextMini;
      PutChain(miniFat, nextMini, n);
      std::memcpy(miniStream + static_cast<size_t>(nextMini) * kMiniSectorSize, bytes.data(), bytes.size());
      nextMini = static_cast<uint32_t>(nextMini + n);
    }
  }

  // Header.
  uint8_t* h = out.data();
  std::memcpy(h, kSignature, sizeof(kSignature));
  Put16(h + 24, 0x003E);
  Put16(h + 26, 3);
  Put16(h + 28, 0xFFFE);
  Put16(h + 30, 9);
  Put16(h + 32, 6);
  Put32(h + 44, static_cast<uint32_t>(fatSectors));
  Put32(h + 48, dirStart);
  Put32(h + 56, kMiniStreamCutoff);
  Put32(h + 60, miniFatSectors ? miniFatStart : ENDOFCHAIN);
  Put32(h + 64, static_cast<uint32_t>(miniFatSectors));
  Put32(h + 68, difatSectors ? difatStart : ENDOFCHAIN);
  Put32(h + 72, static_cast<uint32_t>(difatSectors));
  for (uint64_t i = 0; i < kHeaderDifatCount; ++i)
    Put32(h + 76 + 4 * i, i < fatSectors ? static_cast<uint32_t>(fatStart + i) : FREESECT);

  // DIFAT sectors: the FAT sector numbers past the first 109, each sector ending with the next.
  uint64_t nextFat = kHeaderDifatCount;
  for (uint64_t d = 0; d < difatSectors; ++d) {
    uint8_t* p = sector(difatStart + d);
    for (uint32_t i = 0; i + 1 < kPerSector; ++i, ++nextFat)
      Put32(p + 4 * i, nextFat < fatSectors ? static_cast<uint32_t>(fatStart + nextFat) : FREESECT);
    Put32(p + 4 * (kPerSector - 1), d + 1 < difatSectors ? static_cast<uint32_t>(difatStart + d + 1) : ENDOFCHAIN);
  }
  for (uint64_t i = 0; i < fat.size(); ++i) Put32(sector(fatStart) + 4 * i, fat[i]);
  for (uint64_t i = 0; i < miniFat.size(); ++i) Put32(sector(miniFatStart) + 4 * i, miniFat[i]);

  // Directory entries; unused slots keep zeros with no siblings and no child.
  uint8_t* entries = sector(dirStart);
  for (uint64_t i = 0; i < dirSectors * (kSector / kEntrySize); ++i) {
    uint8_t* e = entries + i * kEntrySize;
    if (i >= dir.size()) {
      Put32(e + 68, NOSTREAM);
      Put32(e + 72, NOSTREAM);
      Put32(e + 76, NOSTREAM);
      continue;
    }
    const DirRecord& r = dir[i];
    const Node& n = *r.node;
    const std::u16string& name = i == 0 ? std::u16string(u"Root Entry") : n.name;
    size_t len = name.size();
    for (size_t k = 0; k < len; ++k) Put16(e + 2 * k, name[k]);
    Put16(e + 64, static_cast<uint16_t>((len + 1) * 2));
    e[66] = i == 0 ? kTypeRoot : (n.IsStorage() ? kTypeStorage : kTypeStream);
    e[67] = i == 0 ? kBlack : r.color;
    Put32(e + 68, r.left);
    Put32(e + 72, r.right);
    Put32(e + 76, r.child);
    win::GuidToBytes(n.clsid, e + 80);
    Put32(e + 96, n.stateBits);
    // Streams carry no times; the root keeps only a modification time.
    if (n.IsStorage()) {
      Put64(e + 100, i == 0 ? 0 : n.created);
      Put64(e + 108, n.modified);
    }
    Put32(e + 116, r.start);
    Put64(e + 120, r.size);
  }
  return Status::Ok;
}

}  // namespace cfb
