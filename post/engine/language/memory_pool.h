#pragma once
// Memory pools: everything that belongs to a post is allocated from its pool and freed with it as
// a whole. The session's own pool serves allocations that belong to no post and is freed with
// the session.

#include <cstddef>
#include <cstdint>

struct pool_block {
  char* buffer;
  size_t size;
  pool_block* next;  // the block that was current before this one
};

struct memory_pool {
  pool_block* blocks = nullptr;  // the current block first
  char* cursor = nullptr;
  char* limit = nullptr;         // the current block's end minus 16 reserved bytes
  size_t total = 0;              // bytes handed out
};

// The engine's own pool (a session holds it), with the blocks it had before its last reset: what
// they handed out stays in use until the session ends.
struct engine_pool {
  memory_pool pool;
  pool_block* retired = nullptr;
};

constexpr size_t pool_min_block_size = 65536;

// A zero-filled block of at least 64 KiB; null (message 1108) without memory.
pool_block* pool_new_block(size_t size);
// Zeroed memory of `size` bytes aligned to 1, 2, 4, 8 or 16; null (message 1108) without memory.
// A null pool means the engine's own pool.
void* pool_alloc(memory_pool* pool, size_t size, size_t alignment);
// A copy of a text of at most n characters; a longer text gives an empty copy and the error
// "string too long".
char* pool_strdup(memory_pool* pool, size_t n, const char* text);
void pool_free(memory_pool* pool);
// Empties the engine's own pool record; memory it handed out stays valid.
void pool_reset_global();
memory_pool* global_pool();
