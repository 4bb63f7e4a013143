#include "platform/kernel/core/outcome.h"

#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/core/entity_registry.h"

namespace {
// The kernel's error and interruption state; kernel work runs on one thread at a time.
struct ErrorState {
  std::shared_ptr<error_info_base> info;
  interrupt_check_function check = nullptr;
  bool interrupted = false;
};

ErrorState& State() {
  static ErrorState state;
  return state;
}

tag_id_type IdOf(const ENTITY* entity) { return entity && is_live_entity(entity) ? entity->tag() : -1; }
}  // namespace

error_info_base::~error_info_base() = default;

error_info::error_info(const ENTITY_LIST& entities, std::string detail) : error_info_base(std::move(detail)) {
  for (int i = 0; i < entities.count(); ++i)
    if (const ENTITY* entity = entities[i]) m_ids.push_back(IdOf(entity));
}

void error_info::get_entities_alive(ENTITY_LIST& out) const {
  for (tag_id_type id : m_ids)
    if (ENTITY* entity = find_entity_by_id(id)) out.add(entity);
}

standard_error_info::standard_error_info(ENTITY* first, ENTITY* second, std::string detail)
    : error_info_base(std::move(detail)), m_first(IdOf(first)), m_second(IdOf(second)) {}

ENTITY* standard_error_info::get_entity1() const { return m_first < 0 ? nullptr : find_entity_by_id(m_first); }

ENTITY* standard_error_info::get_entity2() const { return m_second < 0 ? nullptr : find_entity_by_id(m_second); }

void check_outcome(const outcome& result) {
  if (!result.ok()) {
    if (result.error_info_ptr()) sys_error(result.error_number(), result.error_info_ptr());
    sys_error(result.error_number());
  }
}

error_info_base* get_error_info() { return State().info.get(); }

void set_error_info(std::shared_ptr<error_info_base> info) { State().info = std::move(info); }

outcome api_frame(const std::function<void()>& body) {
  set_error_info(nullptr);
  outcome result;
  try {
    body();
  } catch (const kernel_error& error) {
    result = outcome(error.error_number(), error.info());
  } catch (const std::exception& error) {
    result = outcome(spaacis_api_errmod.message_code(0), std::make_shared<error_info_base>(error.what()));
  }
  if (State().interrupted) sys_error(interruption_error());
  return result;
}

interrupt_check_function set_interrupt_check(interrupt_check_function check) {
  interrupt_check_function previous = State().check;
  State().check = check;
  return previous;
}

void check_interrupt() {
  if (State().check) State().check();
  if (State().interrupted) sys_error(interruption_error());
}

void interrupt_acis() { State().interrupted = true; }
void uninterrupt_acis() { State().interrupted = false; }
bool acis_interrupted() { return State().interrupted; }

err_mess_type interruption_error() { return spabase_errorbase_errmod.message_code(12); }
