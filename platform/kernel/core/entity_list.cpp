#include "platform/kernel/core/entity_list.h"

namespace {
// Below this length a search is cheaper than a table.
constexpr size_t kIndexFrom = 16;
}  // namespace

ENTITY_LIST::ENTITY_LIST(const ENTITY_LIST& other) : m_items(other.m_items), m_holes(other.m_holes) {}

ENTITY_LIST& ENTITY_LIST::operator=(const ENTITY_LIST& other) {
  if (this != &other) {
    m_items = other.m_items;
    m_holes = other.m_holes;
    m_cursor = 0;
    m_index.reset();
  }
  return *this;
}

ENTITY_LIST::~ENTITY_LIST() = default;

void ENTITY_LIST::Index() const {
  if (m_index || m_items.size() < kIndexFrom) return;
  m_index = std::make_unique<std::unordered_map<const ENTITY*, int>>();
  m_index->reserve(m_items.size() * 2);
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i]) m_index->emplace(m_items[i], static_cast<int>(i));
}

int ENTITY_LIST::lookup(const ENTITY* entity) const {
  if (!entity) return -1;
  Index();
  if (m_index) {
    auto it = m_index->find(entity);
    return it == m_index->end() ? -1 : it->second;
  }
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i] == entity) return static_cast<int>(i);
  return -1;
}

int ENTITY_LIST::add(ENTITY* entity) {
  if (!entity) return -1;
  const int existing = lookup(entity);
  if (existing >= 0) return existing;
  const int index = count();
  m_items.push_back(entity);
  if (m_index) m_index->emplace(entity, index);
  return index;
}

void ENTITY_LIST::add(const ENTITY_LIST& other) {
  for (ENTITY* entity : other.m_items)
    if (entity) add(entity);
}

int ENTITY_LIST::remove(const ENTITY* entity) {
  const int index = lookup(entity);
  if (index >= 0) remove(index);
  return index;
}

int ENTITY_LIST::remove(int index) {
  if (index < 0 || index >= count() || !m_items[static_cast<size_t>(index)]) return -1;
  ENTITY*& slot = m_items[static_cast<size_t>(index)];
  if (m_index) m_index->erase(slot);
  slot = nullptr;
  ++m_holes;
  return index;
}

ENTITY* ENTITY_LIST::operator[](int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return m_items[static_cast<size_t>(index)];
}

ENTITY* ENTITY_LIST::next() const {
  while (m_cursor < count()) {
    ENTITY* entity = m_items[static_cast<size_t>(m_cursor++)];
    if (entity) return entity;
  }
  return nullptr;
}

void ENTITY_LIST::clear() {
  m_items.clear();
  m_holes = 0;
  m_cursor = 0;
  m_index.reset();
}
