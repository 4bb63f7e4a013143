#include "platform/kernel/core/type_registry.h"

#include <cctype>
#include <cstring>
#include <map>

#include "platform/win/diag.h"
#include "platform/win/text.h"

namespace {
// The kernel's registry of classes; one per process, filled while libraries load.
class TypeRegistry {
 public:
  static TypeRegistry& Instance() {
    static TypeRegistry registry;
    return registry;
  }

  int NextTypeNumber() { return static_cast<int>(m_by_number.size()); }
  void Add(restore_def* def) { m_by_number.push_back(def); }
  const restore_def* ByNumber(int number) const {
    if (number <= 0 || number >= static_cast<int>(m_by_number.size())) return nullptr;
    return m_by_number[static_cast<size_t>(number)];
  }

  void Refuse(const std::string& line) {
    m_refused.push_back(line);
    win::Diagnostic(win::ToUtf16("kernel type registration refused: " + line));
  }
  const std::vector<std::string>& Refused() const { return m_refused; }

  // The base entity: the one registration without a parent.
  const restore_def* Root() const { return m_root; }
  bool SetRoot(const restore_def* root) {
    if (m_root && m_root != root) return false;
    m_root = root;
    return true;
  }

  // Chains seen before, so that a file of many records of few classes looks each chain up once.
  std::map<std::vector<std::string>, std::pair<const restore_def*, int>>& Chains() { return m_chains; }

 private:
  TypeRegistry() { m_by_number.push_back(nullptr); }  // type numbers start at 1

  std::vector<restore_def*> m_by_number;
  std::vector<std::string> m_refused;
  std::map<std::vector<std::string>, std::pair<const restore_def*, int>> m_chains;
  const restore_def* m_root = nullptr;
};

bool IsTypeName(const char* name) {
  const size_t length = name ? std::strlen(name) : 0;
  if (length == 0 || length > static_cast<size_t>(kMaxTypeNameLength)) return false;
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (!std::isgraph(c)) return false;
  }
  return true;
}
}  // namespace

bool restore_def::enter() {
  if (m_state == kEntered) return true;
  if (m_state == kRefused) return false;
  TypeRegistry& registry = TypeRegistry::Instance();
  const std::string who = std::string("\"") + (m_name ? m_name : "") + "\" at level " + std::to_string(m_level);
  if (m_state == kEntering) {
    m_state = kRefused;
    registry.Refuse(who + ": it is its own ancestor");
    return false;
  }
  m_state = kEntering;
  std::string problem;
  if (!IsTypeName(m_name)) {
    problem = "the save name is not a word of 1 to 64 characters";
  } else if (!m_parent) {
    if (m_level != 0 || !registry.SetRoot(this)) problem = "only the base entity has no parent";
  } else if (!m_parent->enter()) {
    problem = "its parent was refused";
  } else if (m_level != m_parent->m_level + 1) {
    problem = std::string("its parent \"") + m_parent->m_name + "\" is at level " + std::to_string(m_parent->m_level);
  } else if (m_level > kMaxDerivationLevel) {
    problem = "deeper than the kernel allows";
  } else {
    for (const restore_def* sibling = m_parent->subclasses.first; sibling; sibling = sibling->m_next)
      if (std::strcmp(sibling->m_name, m_name) == 0) problem = "its parent has a subclass of that name already";
  }
  if (!problem.empty()) {
    m_state = kRefused;
    *m_type_number = 0;
    registry.Refuse(who + ": " + problem);
    return false;
  }
  *m_type_number = registry.NextTypeNumber();
  registry.Add(this);
  if (m_parent) {
    m_next = m_parent->subclasses.first;
    m_parent->subclasses.first = this;
  }
  registry.Chains().clear();
  m_state = kEntered;
  return true;
}

const restore_def* find_restore_def(int type_number) { return TypeRegistry::Instance().ByNumber(type_number); }

const restore_def* find_restore_def(const std::vector<std::string>& chain, int& matched) {
  auto& cache = TypeRegistry::Instance().Chains();
  if (auto it = cache.find(chain); it != cache.end()) {
    matched = it->second.second;
    return it->second.first;
  }
  // Walk down from the base entity, one level per name.
  const restore_def* at = TypeRegistry::Instance().Root();
  const restore_def* deepest = nullptr;
  matched = 0;
  for (size_t level = 1; at && level <= chain.size(); ++level) {
    const restore_def* next = nullptr;
    for (const restore_def* sub = at->subclasses.first; sub; sub = sub->next_subclass())
      if (chain[level - 1] == sub->name()) next = sub;
    at = next;
    if (at && at->restore()) {
      deepest = at;
      matched = static_cast<int>(level);
    }
  }
  cache.emplace(chain, std::make_pair(deepest, matched));
  return deepest;
}

std::vector<std::string> refused_registrations() { return TypeRegistry::Instance().Refused(); }

bool enter_restore_defs(restore_def* const* defs, size_t count) {
  bool all = true;
  for (size_t i = 0; i < count; ++i) all = defs[i]->enter() && all;
  return all;
}
