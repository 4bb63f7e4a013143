#pragma once
// Stand-in for the display queries of the viewport library: named queries of a model's display,
// kept by a query manager. The library's own queries (those it makes for its tools) are found by
// a second lookup; the user's queries by GetQuery. Only what the document model calls is here.

#include <map>
#include <memory>
#include <string>
#include <vector>

class CKorDsQuery {
 public:
  explicit CKorDsQuery(std::u16string name, int type = 0) : m_name(std::move(name)), m_type(type) {}
  virtual ~CKorDsQuery() = default;

  const std::u16string& GetName() const { return m_name; }
  // 0: an explicit selection set.
  int GetType() const { return m_type; }

 private:
  std::u16string m_name;
  int m_type;
};

class CKorDsQueryManager {
 public:
  CKorDsQueryManager() = default;
  CKorDsQueryManager(const CKorDsQueryManager&) = delete;
  CKorDsQueryManager& operator=(const CKorDsQueryManager&) = delete;
  virtual ~CKorDsQueryManager() = default;

  // A new user query; null for an empty name or one already taken.
  virtual CKorDsQuery* CreateQuery(const std::u16string& name, int type = 0) {
    if (name.empty() || Find(m_queries, name) || Find(m_special, name)) return nullptr;
    return (m_queries[name] = std::make_unique<CKorDsQuery>(name, type)).get();
  }
  // A query the library keeps for itself.
  virtual CKorDsQuery* CreateSpecialQuery(const std::u16string& name) {
    if (name.empty() || Find(m_special, name)) return nullptr;
    return (m_special[name] = std::make_unique<CKorDsQuery>(name)).get();
  }
  // The user query of that name, or null.
  virtual CKorDsQuery* GetQuery(const std::u16string& name) const { return Find(m_queries, name); }
  // The library's own query of that name, or null.
  virtual CKorDsQuery* GetSpecialQuery(const std::u16string& name) const { return Find(m_special, name); }
  // Deletes the user query; false when there is none.
  virtual bool DeleteQuery(const std::u16string& name, bool /*notify*/) { return m_queries.erase(name) != 0; }
  // The names of the user queries.
  virtual void EnumAllQueries(std::vector<std::u16string>& names) const {
    names.clear();
    for (const auto& entry : m_queries) names.push_back(entry.first);
  }
  // Deletes every user query.
  virtual void Clear() { m_queries.clear(); }

 private:
  using TQueries = std::map<std::u16string, std::unique_ptr<CKorDsQuery>>;
  static CKorDsQuery* Find(const TQueries& queries, const std::u16string& name) {
    const auto it = queries.find(name);
    return it == queries.end() ? nullptr : it->second.get();
  }

  TQueries m_queries;
  TQueries m_special;
};
