#pragma once
// The live entities of the process: every entity enters at construction and leaves at
// destruction. The registry answers whether a pointer is a live entity, how many there are, and
// which entity has an id.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/kernel/core/outcome.h"

class HISTORY_STREAM;

// Whether the pointer is a live entity (no entity is read to answer).
bool is_live_entity(const void* pointer);
size_t live_entity_count();
// The live entity with an id, or null.
ENTITY* find_entity_by_id(tag_id_type id);

outcome api_get_entity_id(ENTITY* entity, tag_id_type& id);
// The stream argument is for histories that keep their own ids; null looks at every entity.
outcome api_get_entity_from_id(tag_id_type id, ENTITY*& entity, HISTORY_STREAM* stream = nullptr);

// Creation order, for freeing what an operation made when it fails: the serial of the next
// entity to be made, and the live entities made since a serial (in creation order).
uint64_t next_entity_serial();
uint64_t entity_serial(const ENTITY* entity);
std::vector<ENTITY*> entities_made_since(uint64_t serial);

// Frees an entity at once, without events or history: for entities that never became part of a
// model (a failed restore or copy), and for lose once history has no use for the entity.
void destroy_entity(ENTITY* entity);
