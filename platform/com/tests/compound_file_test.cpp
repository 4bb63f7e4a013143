#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "platform/com/compound_file.h"

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

cfb::Node* AddStream(cfb::Node& parent, std::u16string name, std::vector<uint8_t> data) {
  auto n = std::make_unique<cfb::Node>();
  n->name = std::move(name);
  n->data = std::move(data);
  return parent.Insert(std::move(n));
}

cfb::Node* AddStorage(cfb::Node& parent, std::u16string name) {
  auto n = std::make_unique<cfb::Node>();
  n->name = std::move(name);
  n->kind = cfb::Node::Kind::Storage;
  return parent.Insert(std::move(n));
}

cfb::Node NewRoot() {
  cfb::Node root;
  root.name = u"Root Entry";
  root.kind = cfb::Node::Kind::Storage;
  return root;
}

void ExpectSameTree(const cfb::Node& a, const cfb::Node& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.clsid, b.clsid);
  EXPECT_EQ(a.stateBits, b.stateBits);
  EXPECT_TRUE(a.data == b.data) << "stream bytes differ";
  if (a.IsStorage() && !a.children.empty()) {
    EXPECT_EQ(a.created, b.created);
    EXPECT_EQ(a.modified, b.modified);
  }
  ASSERT_EQ(a.children.size(), b.children.size());
  for (size_t i = 0; i < a.children.size(); ++i) ExpectSameTree(*a.children[i], *b.children[i]);
}

// A file with streams on both sides of the mini-stream cutoff, an empty stream and nested
// storages with class ids, state bits and times.
cfb::Node SampleTree() {
  cfb::Node root = NewRoot();
  root.clsid = win::GuidFromString(u"{11223344-5566-7788-99AA-BBCCDDEEFF00}").value();
  AddStream(root, u"small", Pattern(100, 1));
  AddStream(root, u"cutoff-1", Pattern(4095, 2));
  AddStream(root, u"cutoff", Pattern(4096, 3));
  AddStream(root, u"empty", {});
  AddStream(root, u"\x05SummaryInformation", Pattern(64, 4));
  cfb::Node* sub = AddStorage(root, u"Sub");
  sub->stateBits = 0x1234;
  sub->created = 0x01D9000000000001ull;
  sub->modified = 0x01D9000000000002ull;
  sub->clsid = win::GuidFromString(u"{00000000-0000-0000-C000-000000000046}").value();
  AddStream(*sub, u"inner", Pattern(5000, 5));
  AddStream(*AddStorage(*sub, u"Deeper"), u"leaf", Pattern(1, 6));
  return root;
}

TEST(CompoundFile, WriteThenReadGivesTheSameTree) {
  cfb::Node root = SampleTree();
  std::vector<uint8_t> image;
  ASSERT_EQ(cfb::Write(root, image), cfb::Status::Ok);
  EXPECT_EQ(image.size() % 512, 0u);
  cfb::Node back;
  ASSERT_EQ(cfb::Read(image.data(), image.size(), back), cfb::Status::Ok);
  ExpectSameTree(root, back);
  // Lookups ignore case, as element names do.
  ASSERT_NE(back.Find(u"SUB"), nullptr);
  EXPECT_NE(back.Find(u"sub")->Find(u"INNER"), nullptr);
}

TEST(CompoundFile, LargeStreamNeedsDifatSectors) {
  // More than 109 FAT sectors (109 * 128 sectors of 512 bytes is about 7 MB) need DIFAT sectors.
  cfb::Node root = NewRoot();
  AddStream(root, u"big", Pattern(9 * 1024 * 1024 + 17, 7));
  AddStream(root, u"tiny", Pattern(10, 8));
  std::vector<uint8_t> image;
  ASSERT_EQ(cfb::Write(root, image), cfb::Status::Ok);
  EXPECT_GT(Get32(image, 44), 109u);  // FAT sectors
  EXPECT_GE(Get32(image, 72), 1u);    // DIFAT sectors
  cfb::Node back;
  ASSERT_EQ(cfb::Read(image.data(), image.size(), back), cfb::Status::Ok);
  ExpectSameTree(root, back);
}

// A version 4 file (4096-byte sectors) laid out by hand: FAT in sector 0, directory in 1, a
// 5000-byte stream in 2 and 3, the mini FAT in 4 and the mini stream in 5.
std::vector<uint8_t> Version4Image(const std::vector<uint8_t>& big, const std::vector<uint8_t>& small) {
  constexpr size_t S = 4096;
  std::vector<uint8_t> b(7 * S, 0);
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(sig, sig + 8, b.begin());
  b[24] = 0x3E, b[26] = 4, b[28] = 0xFE, b[29] = 0xFF, b[30] = 12, b[32] = 6;
  Put32(b, 40, 1);  // directory sectors
  Put32(b, 44, 1);  // FAT sectors
  Put32(b, 48, 1);  // first directory sector
  Put32(b, 56, 4096);
  Put32(b, 60, 4);  // mini FAT
  Put32(b, 64, 1);
  Put32(b, 68, 0xFFFFFFFE);
  for (size_t i = 0; i < 109; ++i) Put32(b, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  auto sector = [&](size_t s) { return (s + 1) * S; };
  const uint32_t fat[] = {0xFFFFFFFD, 0xFFFFFFFE, 3, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE};
  for (size_t i = 0; i < S / 4; ++i) Put32(b, sector(0) + 4 * i, i < 6 ? fat[i] : 0xFFFFFFFF);
  auto entry = [&](uint32_t id, std::u16string_view name, uint8_t type, uint32_t left, uint32_t child,
                   uint32_t start, uint64_t size) {
    size_t e = sector(1) + 128 * id;
    for (size_t i = 0; i < name.size(); ++i) b[e + 2 * i] = static_cast<uint8_t>(name[i]);
    b[e + 64] = static_cast<uint8_t>((name.size() + 1) * 2);
    b[e + 66] = type, b[e + 67] = 1;
    Put32(b, e + 68, left), Put32(b, e + 72, 0xFFFFFFFF), Put32(b, e + 76, child);
    Put32(b, e + 116, start), Put32(b, e + 120, static_cast<uint32_t>(size));
  };
  for (size_t e = sector(1) + 3 * 128; e < sector(2); e += 128)  // unused entries
    Put32(b, e + 68, 0xFFFFFFFF), Put32(b, e + 72, 0xFFFFFFFF), Put32(b, e + 76, 0xFFFFFFFF);
  entry(0, u"Root Entry", 5, 0xFFFFFFFF, 1, 5, 128);
  entry(1, u"big", 2, 2, 0xFFFFFFFF, 2, big.size());
  entry(2, u"s", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0, small.size());
  for (size_t i = 0; i < S / 4; ++i) Put32(b, sector(4) + 4 * i, i == 0 ? 1 : i == 1 ? 0xFFFFFFFE : 0xFFFFFFFF);
  std::copy(big.begin(), big.end(), b.begin() + sector(2));
  std::copy(small.begin(), small.end(), b.begin() + sector(5));
  return b;
}

TEST(CompoundFile, ReadsVersion4) {
  std::vector<uint8_t> big = Pattern(5000, 9), small = Pattern(100, 10);
  std::vector<uint8_t> image = Version4Image(big, small);
  cfb::Node root;
  ASSERT_EQ(cfb::Read(image.data(), image.size(), root), cfb::Status::Ok);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0]->name, u"s");
  EXPECT_TRUE(root.children[0]->data == small);
  EXPECT_EQ(root.children[1]->name, u"big");
  EXPECT_TRUE(root.children[1]->data == big);
  // Version 4 sizes are 64-bit: a high half makes the stream run past the file.
  Put32(image, 2 * 4096 + 128 + 124, 1);
  EXPECT_EQ(cfb::Read(image.data(), image.size(), root), cfb::Status::Corrupt);
}

TEST(CompoundFile, NameOrderAndValidity) {
  struct Case { std::u16string a, b; int sign; } cases[] = {
      {u"b", u"aa", -1},    // shorter first, whatever the letters
      {u"abc", u"ABC", 0},  // case does not matter
      {u"a", u"B", -1},     // compared upper-cased
      {u"_", u"a", 1},      // '_' (0x5F) sorts after 'A' (0x41)
  };
  for (const auto& c : cases) {
    int r = cfb::CompareNames(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  for (const std::u16string& bad : std::vector<std::u16string>{u"", u"a/b", u"a\\b", u"a:b", u"a!b", std::u16string(32, u'x')})
    EXPECT_FALSE(cfb::IsValidName(bad));
  EXPECT_TRUE(cfb::IsValidName(std::u16string(31, u'x')));
}

// Checks a written sibling tree: names in order, root black, no red node with a red child and
// the same number of black nodes on every path.
struct TreeCheck {
  const std::vector<uint8_t>& image;
  size_t dirOffset;
  std::vector<std::u16string> inOrder;

  size_t At(uint32_t id) const { return dirOffset + id * 128; }
  std::u16string Name(uint32_t id) const {
    std::u16string s;
    size_t e = At(id);
    for (size_t i = 0; i + 2 < static_cast<size_t>(image[e + 64] | (image[e + 65] << 8)); i += 2)
      s.push_back(static_cast<char16_t>(image[e + i] | (image[e + i + 1] << 8)));
    return s;
  }
  // Black height, or -1 when a rule is broken.
  int Walk(uint32_t id, bool parentRed) {
    if (id == 0xFFFFFFFFu) return 1;
    size_t e = At(id);
    bool red = image[e + 67] == 0;
    if (red && parentRed) return -1;
    int l = Walk(Get32(image, e + 68), red);
    inOrder.push_back(Name(id));
    int r = Walk(Get32(image, e + 72), red);
    if (l < 0 || r < 0 || l != r) return -1;
    return l + (red ? 0 : 1);
  }
};

TEST(CompoundFile, SiblingTreeIsAValidRedBlackTree) {
  for (int n = 1; n <= 40; ++n) {
    cfb::Node root = NewRoot();
    for (int i = 0; i < n; ++i) {
      std::u16string name(1 + i % 5, u'a');
      name += static_cast<char16_t>((i % 2 ? u'A' : u'a') + i);
      AddStream(root, name, {});
    }
    std::vector<uint8_t> image;
    ASSERT_EQ(cfb::Write(root, image), cfb::Status::Ok);
    TreeCheck check{image, (Get32(image, 48) + 1) * 512u, {}};
    uint32_t top = Get32(image, check.At(0) + 76);
    ASSERT_EQ(image[check.At(top) + 67], 1) << n;  // the tree's root is black
    ASSERT_GT(check.Walk(top, false), 0) << n << " children";
    ASSERT_EQ(check.inOrder.size(), static_cast<size_t>(n));
    for (size_t i = 1; i < check.inOrder.size(); ++i)
      EXPECT_LT(cfb::CompareNames(check.inOrder[i - 1], check.inOrder[i]), 0) << n;
  }
}

// Locates the directory entry of a name in a written image (root children only).
size_t EntryOffset(const std::vector<uint8_t>& image, std::u16string_view name) {
  size_t dir = (Get32(image, 48) + 1) * 512u;
  for (size_t e = dir; e + 128 <= image.size(); e += 128) {
    size_t bytes = image[e + 64] | (image[e + 65] << 8);
    if (bytes != (name.size() + 1) * 2) continue;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i) same = same && image[e + 2 * i] == name[i];
    if (same) return e;
  }
  ADD_FAILURE() << "no entry";
  return 0;
}

size_t FatEntry(const std::vector<uint8_t>& image, uint32_t sector) {
  uint32_t fatSector = Get32(image, 76 + 4 * (sector / 128));
  return (fatSector + 1) * 512u + 4 * (sector % 128);
}

TEST(CompoundFile, DamagedFilesGiveAnErrorNeverACrash) {
  cfb::Node root = SampleTree();
  std::vector<uint8_t> good;
  ASSERT_EQ(cfb::Write(root, good), cfb::Status::Ok);
  using Mutate = std::function<void(std::vector<uint8_t>&)>;
  struct Case { const char* what; Mutate mutate; cfb::Status want; } cases[] = {
      {"not a compound file", [](auto& b) { b[0] = 'P'; }, cfb::Status::NotCompoundFile},
      {"cut header", [](auto& b) { b.resize(300); }, cfb::Status::InvalidHeader},
      {"bad sector shift", [](auto& b) { b[30] = 10; }, cfb::Status::InvalidHeader},
      {"bad byte order", [](auto& b) { b[28] = 0; }, cfb::Status::InvalidHeader},
      {"truncated body", [](auto& b) { b.resize(b.size() / 2); }, cfb::Status::Corrupt},
      {"FAT sector out of range", [](auto& b) { Put32(b, 76, 0x00FFFFFF); }, cfb::Status::Corrupt},
      {"FAT count past the file", [](auto& b) { Put32(b, 44, 100000); }, cfb::Status::Corrupt},
      {"FAT loop in a stream",
       [](auto& b) {
         uint32_t s = Get32(b, EntryOffset(b, u"cutoff") + 116);
         Put32(b, FatEntry(b, s + 1), s);
       },
       cfb::Status::Corrupt},
      {"directory chain loops",
       [](auto& b) {
         uint32_t d = Get32(b, 48);
         Put32(b, FatEntry(b, d), d);
       },
       cfb::Status::Corrupt},
      {"directory index out of range", [](auto& b) { Put32(b, (Get32(b, 48) + 1) * 512u + 76, 5000); },
       cfb::Status::Corrupt},
      {"directory cycle",
       [](auto& b) {
         size_t root = (Get32(b, 48) + 1) * 512u;
         uint32_t top = Get32(b, root + 76);
         Put32(b, root + 128 * top + 68, top);
       },
       cfb::Status::Corrupt},
      {"stream size past the end", [](auto& b) { Put32(b, EntryOffset(b, u"cutoff") + 120, 50'000'000); },
       cfb::Status::Corrupt},
      {"mini stream size past its chain", [](auto& b) { Put32(b, EntryOffset(b, u"small") + 120, 4000); },
       cfb::Status::Corrupt},
      {"mini stream shorter than a stream in it",
       [](auto& b) { Put32(b, (Get32(b, 48) + 1) * 512u + 120, 64); }, cfb::Status::Corrupt},
      {"two streams share sectors",
       [](auto& b) { Put32(b, EntryOffset(b, u"cutoff") + 116, Get32(b, EntryOffset(b, u"inner") + 116)); },
       cfb::Status::Corrupt},
      {"bad name length", [](auto& b) { b[EntryOffset(b, u"small") + 64] = 70; }, cfb::Status::Corrupt},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    c.mutate(bad);
    cfb::Node out;
    EXPECT_EQ(cfb::Read(bad.data(), bad.size(), out), c.want) << c.what;
  }
  // Every cut of the file fails cleanly.
  for (size_t cut = 0; cut < good.size(); cut += 97) {
    cfb::Node out;
    EXPECT_NE(cfb::Read(good.data(), cut, out), cfb::Status::Ok) << cut;
  }
  // Random damage to the tables and the directory (everything before the stream data) may be
  // read or refused, but never crashes or hangs.
  const size_t tables = (Get32(good, 48) + 4) * 512u;
  uint32_t x = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = good;
    for (int k = 0; k < 3; ++k) {
      x = x * 1103515245u + 12345u;
      size_t at = (x >> 8) % tables;
      x = x * 1103515245u + 12345u;
      bad[at] = static_cast<uint8_t>(x >> 16);
    }
    cfb::Node out;
    cfb::Read(bad.data(), bad.size(), out);
  }
}

// Inputs kept in the fuzz target's seed corpus.
std::vector<uint8_t> CorpusFile(const char* name) {
  std::ifstream in(std::string(KOR_TEST_SOURCE_DIR) + "/../fuzz/compound_file/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(CompoundFile, SizesThatWouldWrapTheSectorCountAreDamage) {
  // Version 4 files of 12 KB whose root (mini stream) or stream size is 2^64 - 4095.
  for (const char* name : {"root_size_wraps.cfb", "stream_size_wraps.cfb"}) {
    std::vector<uint8_t> image = CorpusFile(name);
    ASSERT_EQ(image.size(), 12288u) << name;
    cfb::Node root;
    EXPECT_EQ(cfb::Read(image.data(), image.size(), root), cfb::Status::Corrupt) << name;
  }
}

TEST(CompoundFile, DeepNestingIsReadCopiedAndFreedWithoutRecursion) {
  constexpr int kDepth = 100000;
  std::vector<uint8_t> image;
  {
    cfb::Node root = NewRoot();
    cfb::Node* at = &root;
    for (int i = 0; i < kDepth; ++i) at = AddStorage(*at, u"s");
    AddStream(*at, u"leaf", Pattern(10, 1));
    ASSERT_EQ(cfb::Write(root, image), cfb::Status::Ok);
  }
  cfb::Node back;
  ASSERT_EQ(cfb::Read(image.data(), image.size(), back), cfb::Status::Ok);
  std::unique_ptr<cfb::Node> copy = back.Clone();
  int depth = 0;
  const cfb::Node* at = copy.get();
  for (; at->IsStorage() && at->children.size() == 1; at = at->children.front().get()) ++depth;
  EXPECT_EQ(depth, kDepth + 1);  // down to the leaf stream
  EXPECT_TRUE(at->data == Pattern(10, 1));
}

}  // namespace
