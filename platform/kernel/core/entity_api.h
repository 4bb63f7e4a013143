#pragma once
// API functions on entities: copies, deletion and owners.
//
// A copy takes the given entities and everything they reach (copy_scan: pointers, copyable
// attributes), copies each once (copy_data, pointers as list indices), turns the indices back
// into pointers (fix_pointers), links the attribute chains and then tells every attribute of each
// original entity that its owner was copied (copy_owner with the owner's copy), in list order.
//
// Copies and deletions run in an API block (history/history_api.h): one undoable step, of which
// nothing stays when it fails.

#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/core/outcome.h"

outcome api_copy_entity(ENTITY* entity, ENTITY*& copy);
// copies receives the copies of the listed entities, in their order.
outcome api_copy_entity_list(const ENTITY_LIST& entities, ENTITY_LIST& copies);
// While the copy events of a copy run: the copy of an entity copied in it, else null.
ENTITY* copied_entity(const ENTITY* original);

// Loses the entity (which must be deletable).
outcome api_del_entity(ENTITY* entity);
outcome api_del_entity_list(ENTITY_LIST& entities);
// The top owner of the entity.
outcome api_get_owner(ENTITY* entity, ENTITY*& owner);
