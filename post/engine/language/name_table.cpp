#include "post/engine/language/name_table.h"

#include <cstring>

#include "post/engine/language/lexer.h"
#include "post/engine/language/memory_pool.h"

namespace {

constexpr int32_t max_buckets = 1024;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int32_t bucket_of(const name_table* table, const char* name) {
  uint32_t sum = 0;
  for (const char* p = name; *p; ++p)
    sum += static_cast<unsigned char>(table->case_blind ? lower(*p) : *p);
  return static_cast<int32_t>(sum & static_cast<uint32_t>(table->bucket_count - 1));
}

bool same_name(const name_table* table, const char* a, const char* b) {
  return table->case_blind ? equal_nocase(a, b) : std::strcmp(a, b) == 0;
}

}  // namespace

name_table* name_table_create(memory_pool* pool, int32_t size, bool case_blind) {
  int32_t count = 1;
  while (count < size && count < max_buckets) count *= 2;
  auto* table = static_cast<name_table*>(pool_alloc(pool, sizeof(name_table), alignof(name_table)));
  if (!table) return nullptr;
  table->buckets = static_cast<name_entry**>(
      pool_alloc(pool, sizeof(name_entry*) * static_cast<size_t>(count), alignof(name_entry*)));
  if (!table->buckets) return nullptr;
  table->bucket_count = count;
  table->case_blind = case_blind;
  table->pool = pool;
  return table;
}

name_entry* name_table_add(name_table* table, const char* name, int32_t number, void* data) {
  if (!table || !name || name_table_find(table, name)) return nullptr;
  auto* entry = static_cast<name_entry*>(pool_alloc(table->pool, sizeof(name_entry), alignof(name_entry)));
  if (!entry) return nullptr;
  char* copy = pool_strdup(table->pool, std::strlen(name), name);
  if (!copy) return nullptr;
  int32_t bucket = bucket_of(table, name);
  entry->name = copy;
  entry->number = number;
  entry->data = data;
  entry->next = table->buckets[bucket];
  table->buckets[bucket] = entry;
  return entry;
}

name_entry* name_table_find(const name_table* table, const char* name) {
  if (!table || !name) return nullptr;
  for (name_entry* entry = table->buckets[bucket_of(table, name)]; entry; entry = entry->next)
    if (same_name(table, entry->name, name)) return entry;
  return nullptr;
}
