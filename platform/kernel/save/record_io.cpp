#include "platform/kernel/save/record_io.h"

#include <cmath>

#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/history/history_internal.h"
#include "platform/kernel/kernel_errors.h"
#include "platform/kernel/save/save_state.h"

FileInterface* current_save_file() {
  FileInterface* file = get_savres_file_interface();
  if (!file) sys_error(SAVRES_NO_FILE);
  return file;
}

void write_int(int value) { current_save_file()->write_long(value); }
void write_long(int32_t value) { current_save_file()->write_long(value); }
void write_real(double value) { current_save_file()->write_double(value); }
void write_double(double value) { current_save_file()->write_double(value); }

void write_logical(bool value, const char* false_word, const char* true_word) {
  current_save_file()->write_logical(value, false_word, true_word);
}

void write_id_level(const char* name, int level) {
  FileInterface* file = current_save_file();
  auto& frames = kernel_save::record_frames();
  if (!frames.empty()) {
    kernel_save::RecordFrame& frame = frames.back();
    // The chain comes first and goes down one level at a time.
    if (frame.body_started || (!frame.chain.empty() && level != frame.chain.back().second - 1))
      sys_error(SAVRES_BAD_DATA, std::string("type chain out of order at \"") + (name ? name : "") + "\"");
    frame.chain.emplace_back(name ? name : "", level);
  }
  file->write_id_level(name, level);
}

void write_ptr(const ENTITY* entity, ENTITY_LIST& list) {
  FileInterface* file = current_save_file();
  int index = -1;
  if (entity) {
    const kernel_save::StreamSave* streams = kernel_save::current_stream_save();
    if (streams ? !kernel_history::all_entities().count(entity) : !is_live_entity(entity))
      sys_error(SAVRES_BAD_DATA, "pointer to an entity that is not alive");
    const bool same_stream = !streams || entity->history() == streams->home;
    if (same_stream && entity->savable()) index = list.add(const_cast<ENTITY*>(entity));
  }
  file->write_pointer(index);
}

void write_position(const SPAposition& position) {
  const double xyz[3] = {position.x(), position.y(), position.z()};
  current_save_file()->write_position(xyz);
}

void write_vector(const SPAvector& vector) {
  const double xyz[3] = {vector.x(), vector.y(), vector.z()};
  current_save_file()->write_vector(xyz);
}

void write_unit_vector(const SPAunit_vector& vector) { write_vector(vector); }

void write_transf(const SPAtransf& transform) {
  double values[13];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) values[3 * r + c] = transform.affine().element(r, c);
  for (int i = 0; i < 3; ++i) values[9 + i] = transform.translation()[i];
  values[12] = transform.scaling();
  unsigned flags = 0;
  if (transform.rotate()) flags |= kTransformRotate;
  if (transform.reflect()) flags |= kTransformReflect;
  if (transform.shear()) flags |= kTransformShear;
  current_save_file()->write_transform(values, flags);
}

int read_int() { return current_save_file()->read_long(); }
int32_t read_long() { return current_save_file()->read_long(); }
double read_real() { return current_save_file()->read_double(); }
double read_double() { return current_save_file()->read_double(); }

bool read_logical(const char* false_word, const char* true_word) {
  return current_save_file()->read_logical(false_word, true_word);
}

void read_id_level(std::string& name, int& level) { current_save_file()->read_id_level(name, level); }

ENTITY* read_ptr() {
  const int32_t index = current_save_file()->read_pointer();
  const kernel_save::RestoreState* restore = kernel_save::current_restore();
  if (index < -1 || (restore && restore->entity_count >= 0 && index >= restore->entity_count))
    sys_error(SAVRES_BAD_DATA, "pointer index " + std::to_string(index) + " out of range");
  return index_pointer(index);
}

SPAposition read_position() {
  double xyz[3];
  current_save_file()->read_position(xyz);
  return SPAposition(xyz);
}

SPAvector read_vector() {
  double xyz[3];
  current_save_file()->read_vector(xyz);
  return SPAvector(xyz);
}

SPAunit_vector read_unit_vector() { return SPAunit_vector(read_vector()); }

SPAtransf read_transf() {
  double values[13];
  unsigned flags = 0;
  current_save_file()->read_transform(values, flags);
  for (double value : values)
    if (!std::isfinite(value)) sys_error(SAVRES_BAD_DATA, "transform with a value that is not finite");
  const SPAmatrix affine(SPAvector(values), SPAvector(values + 3), SPAvector(values + 6));
  return SPAtransf(affine, SPAvector(values + 9), values[12], flags & kTransformRotate, flags & kTransformReflect,
                   flags & kTransformShear);
}
