#pragma once
// The entities of the process: every entity enters at construction and leaves at destruction.
// Live entities are those of the model; the history keeps lost entities and backups allocated
// beside them (history/history_api.h). The registry answers whether a pointer is a live entity,
// how many there are, and which entity has an id.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/kernel/core/outcome.h"

class HISTORY_STREAM;

// Whether the pointer is a live entity (an entity is read only once the pointer is known to be
// one).
bool is_live_entity(const void* pointer);
size_t live_entity_count();
// Every allocated entity, those the history keeps included.
size_t allocated_entity_count();
// The live entity with an id: ids are unique within a history stream; the default stream is
// looked at first, then the others in the order they were made. Null when there is none.
ENTITY* find_entity_by_id(tag_id_type id);

outcome api_get_entity_id(ENTITY* entity, tag_id_type& id);
// With a stream, the entity of that stream; without, as find_entity_by_id.
outcome api_get_entity_from_id(tag_id_type id, ENTITY*& entity, HISTORY_STREAM* stream = nullptr);

// Creation order, for freeing what an operation made when it fails: the serial of the next
// entity to be made, and the live entities (and those a restore is making) made since a serial,
// in creation order.
uint64_t next_entity_serial();
uint64_t entity_serial(const ENTITY* entity);
std::vector<ENTITY*> entities_made_since(uint64_t serial);

// Frees an entity at once, without events: for entities that never became part of a model (a
// failed restore or copy), and for lose with logging off. Bulletins that refer to it leave
// history with it.
void destroy_entity(ENTITY* entity);
