#include "post/engine/language/memory_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "post/engine/language/errors.h"
#include "post/engine/language/language_session.h"

namespace {

engine_pool& own_pool() { return current_language_session().pool; }

constexpr size_t reserved_bytes = 16;

}  // namespace

pool_block* pool_new_block(size_t size) {
  if (size < pool_min_block_size) size = pool_min_block_size;
  pool_block* block = new (std::nothrow) pool_block{nullptr, size, nullptr};
  if (block) block->buffer = static_cast<char*>(std::calloc(size, 1));
  if (!block || !block->buffer) {
    delete block;
    report_error(MSG_NO_MEMORY);
    return nullptr;
  }
  return block;
}

void* pool_alloc(memory_pool* pool, size_t size, size_t alignment) {
  if (!pool) pool = &own_pool().pool;
  if (alignment == 0) alignment = 1;
  if (!pool->blocks || static_cast<size_t>(pool->limit - pool->cursor) < size) {
    pool_block* block = pool_new_block(size + reserved_bytes);
    if (!block) return nullptr;
    block->next = pool->blocks;
    pool->blocks = block;
    pool->cursor = block->buffer;
    pool->limit = block->buffer + block->size - reserved_bytes;
  }
  // The reserved bytes absorb the rounding.
  uintptr_t at = reinterpret_cast<uintptr_t>(pool->cursor);
  uintptr_t aligned = (at + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
  char* memory = pool->cursor + (aligned - at);
  pool->cursor = memory + size;
  pool->total += size;
  return memory;
}

char* pool_strdup(memory_pool* pool, size_t n, const char* text) {
  char* copy = static_cast<char*>(pool_alloc(pool, n + 1, 1));
  if (!copy) {
    record_first_error("could not allocate memory");
    return nullptr;
  }
  if (!text) text = "";
  size_t length = std::strlen(text);
  if (length > n) {
    record_first_error("string too long");
    return copy;
  }
  std::memcpy(copy, text, length + 1);
  return copy;
}

void pool_free(memory_pool* pool) {
  if (!pool) return;
  pool_block* block = pool->blocks;
  while (block) {
    pool_block* next = block->next;
    std::free(block->buffer);
    delete block;
    block = next;
  }
  *pool = memory_pool();
}

void pool_reset_global() {
  while (pool_block* block = own_pool().pool.blocks) {
    own_pool().pool.blocks = block->next;
    block->next = own_pool().retired;
    own_pool().retired = block;
  }
  own_pool().pool = memory_pool();
}

memory_pool* global_pool() { return &own_pool().pool; }
