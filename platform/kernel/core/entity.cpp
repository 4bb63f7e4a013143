#include "platform/kernel/core/entity.h"

#include <algorithm>
#include <unordered_set>

#include "platform/kernel/core/attrib.h"
#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/core/transf.h"
#include "platform/kernel/history/history_internal.h"

int ENTITY_TYPE = 0;
constinit restore_def ENTITY_restore_def(nullptr, "entity", 0, nullptr, &ENTITY_TYPE);
subclass_list& ENTITY_subclasses = ENTITY_restore_def.subclasses;
static const entity_registrar ENTITY_registrar(ENTITY_restore_def);

bool is_ENTITY(const ENTITY* entity) { return entity != nullptr; }

namespace {
// The allocated entities: live ones, and those the history keeps (lost entities, backups) or a
// restore is making. Kernel state is used from one thread at a time. The registry is never
// destroyed, so entities freed while the process ends still find it.
class EntityRegistry {
 public:
  static EntityRegistry& Instance() {
    static EntityRegistry* registry = new EntityRegistry;
    return *registry;
  }

  void Enter(ENTITY* entity, uint64_t& serial) {
    serial = m_next_serial++;
    m_all.insert(entity);
  }
  void Leave(const ENTITY* entity) { m_all.erase(entity); }
  bool Contains(const void* pointer) const { return m_all.count(static_cast<const ENTITY*>(pointer)) != 0; }
  size_t LiveCount() const { return m_live; }
  void ChangeLive(int delta) { m_live = static_cast<size_t>(static_cast<int64_t>(m_live) + delta); }
  uint64_t NextSerial() const { return m_next_serial; }
  const std::unordered_set<const ENTITY*>& All() const { return m_all; }

 private:
  std::unordered_set<const ENTITY*> m_all;
  size_t m_live = 0;
  uint64_t m_next_serial = 1;
};
}  // namespace

namespace kernel_history {
const std::unordered_set<const ENTITY*>& all_entities() { return EntityRegistry::Instance().All(); }
void change_live_count(int delta) { EntityRegistry::Instance().ChangeLive(delta); }
}  // namespace kernel_history

bool is_live_entity(const void* pointer) {
  return pointer && EntityRegistry::Instance().Contains(pointer) &&
         kernel_history::access::state(static_cast<const ENTITY*>(pointer)) == kernel_history::kLive;
}

size_t live_entity_count() { return EntityRegistry::Instance().LiveCount(); }

size_t allocated_entity_count() { return EntityRegistry::Instance().All().size(); }

ENTITY* find_entity_by_id(tag_id_type id) {
  // The default stream first, then the others in the order they were made.
  HISTORY_STREAM* defaults = get_default_stream(false);
  if (defaults)
    if (ENTITY* entity = defaults->find_entity(id)) return entity;
  for (HISTORY_STREAM* stream : kernel_history::manager().streams)
    if (stream != defaults)
      if (ENTITY* entity = stream->find_entity(id)) return entity;
  return nullptr;
}

outcome api_get_entity_id(ENTITY* entity, tag_id_type& id) {
  return api_frame([&] {
    if (!is_live_entity(entity)) sys_error(spaacis_api_errmod.message_code(0), "not a live entity");
    id = entity->tag();
  });
}

outcome api_get_entity_from_id(tag_id_type id, ENTITY*& entity, HISTORY_STREAM* stream) {
  return api_frame([&] {
    entity = stream ? stream->find_entity(id) : find_entity_by_id(id);
    if (!entity) sys_error(spaacis_api_errmod.message_code(0), "no entity with id " + std::to_string(id));
  });
}

uint64_t next_entity_serial() { return EntityRegistry::Instance().NextSerial(); }

uint64_t entity_serial(const ENTITY* entity) { return entity->m_serial; }

std::vector<ENTITY*> entities_made_since(uint64_t serial) {
  std::vector<ENTITY*> made;
  for (const ENTITY* entity : EntityRegistry::Instance().All()) {
    const uint8_t state = kernel_history::access::state(entity);
    if (entity_serial(entity) >= serial && (state == kernel_history::kLive || state == kernel_history::kPending))
      made.push_back(const_cast<ENTITY*>(entity));
  }
  std::sort(made.begin(), made.end(),
            [](const ENTITY* a, const ENTITY* b) { return entity_serial(a) < entity_serial(b); });
  return made;
}

void destroy_entity(ENTITY* entity) { delete entity; }

ENTITY* index_pointer(int index) {
  return index < 0 ? nullptr : reinterpret_cast<ENTITY*>(static_cast<intptr_t>(index) + 1);
}

int pointer_index(const ENTITY* encoded) {
  return encoded ? static_cast<int>(reinterpret_cast<intptr_t>(encoded) - 1) : -1;
}

ENTITY* index_pointer(const ENTITY* entity, const ENTITY_LIST& list) { return index_pointer(list.lookup(entity)); }

ENTITY* read_array(ENTITY* const array[], const ENTITY* encoded) {
  const int index = pointer_index(encoded);
  return index < 0 ? nullptr : array[index];
}

ENTITY* read_array_checked(ENTITY* const array[], const ENTITY* encoded, bool (*is_type)(const ENTITY*),
                           const char* what) {
  ENTITY* entity = read_array(array, encoded);
  if (entity && !is_type(entity))
    sys_error(SAVRES_BAD_DATA, std::string(what) + " pointer to a " + entity->type_name());
  return entity;
}

ENTITY::ENTITY() {
  EntityRegistry::Instance().Enter(this, m_serial);
  kernel_history::entity_made(this);
}

ENTITY::ENTITY(const ENTITY&) : ENTITY() {}

ENTITY::~ENTITY() {
  kernel_history::entity_going(this);
  EntityRegistry::Instance().Leave(this);
}

int ENTITY::identity(int level) const { return level == 0 ? ENTITY_TYPE : -1; }

const char* ENTITY::type_name() const { return "entity"; }

int ENTITY::size() const { return static_cast<int>(sizeof(ENTITY)); }

METHOD_TABLE& ENTITY::method_table() {
  static METHOD_TABLE table;
  return table;
}

bool ENTITY::add_method(const METHOD_ID& id, MethodFunction function) { return method_table().add(id, function); }

bool ENTITY::call_method(const METHOD_ID& id, const METHOD_ARGS& args) {
  if (!method_args_match(id, args)) return false;
  if (MethodFunction function = method_table().find(id)) return function(this, args);
  return false;
}

ENTITY* ENTITY::owner() const { return nullptr; }

void ENTITY::backup() { kernel_history::backup(this); }

void ENTITY::lose() {
  if (m_losing || m_state != kernel_history::kLive) return;
  m_losing = true;
  lose_attrib(this);
  kernel_history::lose(this);
}

ENTITY* ENTITY::make_copy() const {
  sys_error(spabase_errorbase_errmod.message_code(0), std::string(type_name()) + " cannot be copied");
}

void ENTITY::roll_assign(const ENTITY* from) { from->fixup_copy(this); }

void ENTITY::roll_notify(BULLETIN_TYPE, ENTITY*) {}

HISTORY_STREAM* ENTITY::history() const { return get_owner(const_cast<ENTITY*>(this))->m_history; }

ENTITY* ENTITY::rollback() const {
  return m_bulletin && m_bulletin->new_entity_ptr() == this ? m_bulletin->old_entity_ptr() : nullptr;
}

bool ENTITY::bulletin_no_change_vf(const ENTITY* other, bool) const {
  return other && other->m_attrib == m_attrib && other->m_use_count == m_use_count;
}

bool ENTITY::deletable() const { return true; }
bool ENTITY::copyable() const { return true; }
bool ENTITY::savable() const { return true; }
bool ENTITY::is_deepcopyable() const { return true; }

void ENTITY::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason, bool) const {
  for (ATTRIB* attribute = m_attrib; attribute; attribute = attribute->next())
    if (reason == SCAN_DEEP_COPY || attribute->copyable()) list.add(attribute);
}

ENTITY* ENTITY::copy_data(ENTITY_LIST&, SCAN_TYPE) const {
  sys_error(spabase_errorbase_errmod.message_code(0), std::string(type_name()) + " cannot be copied");
}

void ENTITY::fix_pointers(ENTITY* array[], SCAN_TYPE reason) { fix_common(array, reason); }

void ENTITY::copy_common(ENTITY_LIST& list, const ENTITY* from, SCAN_TYPE) {
  // The chain of the copy starts at the first attribute that is copied too.
  ATTRIB* first = from->m_attrib;
  while (first && list.lookup(first) < 0) first = first->next();
  m_attrib = reinterpret_cast<ATTRIB*>(index_pointer(first, list));
  m_use_count = 0;
}

void ENTITY::fix_common(ENTITY* array[], SCAN_TYPE) {
  m_attrib = static_cast<ATTRIB*>(read_array_checked(array, reinterpret_cast<ENTITY*>(m_attrib), is_ATTRIB, "attribute"));
}

void ENTITY::fixup_copy(ENTITY* rollback) const {
  rollback->m_attrib = m_attrib;
  rollback->m_use_count = m_use_count;
}

bool ENTITY::is_use_counted() const { return false; }

void ENTITY::add() {
  if (!is_use_counted()) return;
  backup();
  ++m_use_count;
}

void ENTITY::remove(bool lose_if_zero) {
  if (!is_use_counted()) return;
  backup();
  if (m_use_count > 0) --m_use_count;
  if (m_use_count == 0 && lose_if_zero) lose();
}

int ENTITY::use_count() const { return m_use_count; }

void ENTITY::set_use_count(int count) {
  backup();
  m_use_count = count;
}

bool ENTITY::apply_transform(const SPAtransf& transform, ENTITY_LIST& done, bool) {
  if (done.lookup(this) >= 0) return false;
  done.add(this);
  trans_attrib(this, transform);
  return true;
}

void ENTITY::debug_ent(FILE* out) const {
  std::fprintf(out, "%s id %d\n", type_name(), static_cast<int>(m_tag));
  for (const ATTRIB* attribute = m_attrib; attribute; attribute = attribute->next())
    std::fprintf(out, "  attribute %s id %d\n", attribute->type_name(), static_cast<int>(attribute->tag()));
}

ENTITY* get_owner(ENTITY* entity) {
  // An owner chain that comes back to an entity (damage) stops there.
  for (int steps = 0; entity && entity->owner() && steps < 1 << 20; ++steps) entity = entity->owner();
  return entity;
}
