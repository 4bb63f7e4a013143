#pragma once
// ENTITY_LIST: an ordered list of entities without duplicates. add answers the entity's index;
// remove leaves a hole, so the indices of the others stay: count includes holes,
// iteration_count does not, and init/next step over them. A hole reads as null.

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/kernel/core/entity.h"

class ENTITY_LIST {
 public:
  ENTITY_LIST() = default;
  ENTITY_LIST(const ENTITY_LIST& other);
  ENTITY_LIST& operator=(const ENTITY_LIST& other);
  ENTITY_LIST(ENTITY_LIST&&) noexcept = default;
  ENTITY_LIST& operator=(ENTITY_LIST&&) noexcept = default;
  ~ENTITY_LIST();

  // The entity's index: a new one at the end, or the one it has. -1 for null.
  int add(ENTITY* entity);
  // Adds each entity of the other list in its order.
  void add(const ENTITY_LIST& other);
  // Leaves a hole where the entity was; answers its index, or -1 when it was not in the list.
  int remove(const ENTITY* entity);
  int remove(int index);
  // The entity's index, or -1.
  int lookup(const ENTITY* entity) const;
  // Entries including holes.
  int count() const { return static_cast<int>(m_items.size()); }
  // Entries without holes.
  int iteration_count() const { return count() - m_holes; }
  // The entry at an index: null for a hole or an index outside the list.
  ENTITY* operator[](int index) const;
  // Iteration over the entities, holes skipped; next answers null at the end.
  void init() const { m_cursor = 0; }
  ENTITY* next() const;
  void clear();

 private:
  void Index() const;

  std::vector<ENTITY*> m_items;
  int m_holes = 0;
  mutable int m_cursor = 0;
  // Built once the list is long enough for a search to cost more than a table.
  mutable std::unique_ptr<std::unordered_map<const ENTITY*, int>> m_index;
};
