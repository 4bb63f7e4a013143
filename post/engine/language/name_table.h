#pragma once
// A hashed table of names allocated from a memory pool: the index of the system variables and
// the connection-scenario names of a post.

#include <cstdint>

struct memory_pool;

struct name_entry {
  const char* name;
  int32_t number;
  void* data;
  name_entry* next;
};

struct name_table {
  int32_t bucket_count;  // a power of two
  bool case_blind;
  name_entry** buckets;
  memory_pool* pool;
};

// A table of the smallest power of two of buckets not below `size` (at most 1,024), or null
// without memory.
name_table* name_table_create(memory_pool* pool, int32_t size, bool case_blind);
// Adds a name at the front of its bucket; null when the name is already in the table.
name_entry* name_table_add(name_table* table, const char* name, int32_t number, void* data);
name_entry* name_table_find(const name_table* table, const char* name);
