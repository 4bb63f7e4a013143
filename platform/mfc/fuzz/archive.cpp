// Fuzz target: CArchive object streams. The input is a count and that many objects of a node class
// holding texts, numbers, a string array and links to other nodes (new ones, or ones read
// before). What reads is stored again and read back to the same graph.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/file.h"
#include "platform/win/diag.h"

namespace {

constexpr DWORD_PTR kMostLinks = 64;
constexpr DWORD_PTR kMostRoots = 64;

class CFuzzNode : public CObject {
  DECLARE_SERIAL(CFuzzNode)
 public:
  CFuzzNode() { Live().insert(this); }
  ~CFuzzNode() override { Live().erase(this); }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_wide << m_narrow << m_number << m_real;
      m_strings.Serialize(ar);
      ar.WriteCount(m_links.size());
      for (CFuzzNode* link : m_links) ar << static_cast<CObject*>(link);
      return;
    }
    m_schema = ar.GetObjectSchema();
    ar >> m_wide >> m_narrow >> m_number >> m_real;
    m_strings.Serialize(ar);
    const DWORD_PTR count = ar.ReadCount();
    if (count > kMostLinks) AfxThrowArchiveException(CArchiveException::badIndex);
    for (DWORD_PTR i = 0; i < count; ++i) {
      CFuzzNode* link = nullptr;
      ar >> link;
      m_links.push_back(link);
    }
  }

  // Nodes are shared between links; every node made is freed through this set.
  static std::unordered_set<CFuzzNode*>& Live() {
    static std::unordered_set<CFuzzNode*> live;
    return live;
  }

  CStringW m_wide;
  CStringA m_narrow;
  int32_t m_number = 0;
  uint64_t m_real = 0;  // a double's bits: NaNs compare too
  CStringArray m_strings;
  std::vector<CFuzzNode*> m_links;
  UINT m_schema = 0;
};

IMPLEMENT_SERIAL(CFuzzNode, CObject, VERSIONABLE_SCHEMA | 2)

void FreeAll() {
  std::vector<CFuzzNode*> all(CFuzzNode::Live().begin(), CFuzzNode::Live().end());
  for (CFuzzNode* node : all) delete node;
}

struct Graph {
  std::vector<CFuzzNode*> roots;
};

// Reads the input; false when the archive refuses it.
bool Load(const uint8_t* data, size_t size, Graph& graph) {
  std::vector<uint8_t> bytes(data, data + size);
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  try {
    CArchive ar(&file, CArchive::load);
    const DWORD_PTR count = ar.ReadCount();
    if (count > kMostRoots) return false;
    for (DWORD_PTR i = 0; i < count; ++i) {
      CFuzzNode* node = nullptr;
      ar >> node;
      graph.roots.push_back(node);
    }
    ar.Close();
  } catch (CException* e) {
    e->Delete();
    return false;
  }
  return true;
}

std::vector<uint8_t> Store(const Graph& graph) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar.WriteCount(graph.roots.size());
    for (CFuzzNode* node : graph.roots) ar << static_cast<CObject*>(node);
    ar.Close();
  }
  const size_t length = static_cast<size_t>(file.GetLength());
  BYTE* block = file.Detach();
  std::vector<uint8_t> out(block, block + length);
  free(block);
  return out;
}

bool SameNode(const CFuzzNode& a, const CFuzzNode& b) {
  if (a.m_wide != b.m_wide || a.m_narrow != b.m_narrow || a.m_number != b.m_number || a.m_real != b.m_real ||
      a.m_strings.GetSize() != b.m_strings.GetSize() || a.m_links.size() != b.m_links.size())
    return false;
  for (INT_PTR i = 0; i < a.m_strings.GetSize(); ++i)
    if (a.m_strings[i] != b.m_strings[i]) return false;
  return true;
}

// The two graphs match node for node, links and sharing included.
bool SameGraph(const Graph& a, const Graph& b) {
  if (a.roots.size() != b.roots.size()) return false;
  std::unordered_map<const CFuzzNode*, const CFuzzNode*> match;
  std::vector<std::pair<const CFuzzNode*, const CFuzzNode*>> pending;
  for (size_t i = 0; i < a.roots.size(); ++i) pending.emplace_back(a.roots[i], b.roots[i]);
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (!x || !y) {
      if (x != y) return false;
      continue;
    }
    auto [it, fresh] = match.emplace(x, y);
    if (!fresh) {
      if (it->second != y) return false;
      continue;
    }
    if (!SameNode(*x, *y)) return false;
    for (size_t i = 0; i < x->m_links.size(); ++i) pending.emplace_back(x->m_links[i], y->m_links[i]);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  win::SetDiagnosticSink([](std::u16string_view) {});  // nesting refused is reported
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Graph graph;
  if (Load(data, size, graph)) {
    const std::vector<uint8_t> stored = Store(graph);
    Graph back;
    if (!Load(stored.data(), stored.size(), back) || !SameGraph(graph, back)) abort();
    if (Store(back) != stored) abort();
  }
  FreeAll();
  return 0;
}
