#include "platform/kernel/testing/test_entities.h"

#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/kernel/core/attrib_tag.h"
#include "platform/kernel/core/generic_attrib.h"
#include "platform/kernel/core/outcome.h"
#include "platform/kernel/save/entity_save.h"
#include "platform/kernel/save/record_io.h"

ENTITY_TYPE_DEF(TEST_ENTITY, ENTITY, "test_entity", 1)
ENTITY_TYPE_DEF(TEST_ENTITY_GEOM, TEST_ENTITY, "test_entity_geom", 2)
ENTITY_TYPE_DEF(TEST_ENTITY_TEXT, TEST_ENTITY_GEOM, "test_entity_text", 3)
ENTITY_TYPE_DEF(TEST_ATTRIB, ATTRIB, "test_attrib", 2)

namespace {
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameTransf(const SPAtransf& a, const SPAtransf& b) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!SameBits(a.affine().element(r, c), b.affine().element(r, c))) return false;
  for (int i = 0; i < 3; ++i)
    if (!SameBits(a.translation()[i], b.translation()[i])) return false;
  return SameBits(a.scaling(), b.scaling()) && a.rotate() == b.rotate() && a.reflect() == b.reflect() &&
         a.shear() == b.shear();
}

void Log(const std::string& line) { kernel_test::test_attrib_events().push_back(line); }

std::string Id(const ENTITY* entity) { return entity ? std::to_string(entity->tag()) : "none"; }
}  // namespace

// TEST_ENTITY

TEST_ENTITY::~TEST_ENTITY() = default;

void TEST_ENTITY::set_number(int number) {
  backup();
  m_number = number;
}

void TEST_ENTITY::set_link(ENTITY* link) {
  backup();
  m_link = link;
}

void TEST_ENTITY::save_common(ENTITY_LIST& list) const {
  write_id_level("test_entity", 1);
  ENTITY::save_common(list);
  write_int(m_number);
  write_ptr(m_link, list);
}

void TEST_ENTITY::restore_common() {
  ENTITY::restore_common();
  m_number = read_int();
  m_link = read_ptr();
}

void TEST_ENTITY::copy_common(ENTITY_LIST& list, const TEST_ENTITY* from, SCAN_TYPE reason) {
  ENTITY::copy_common(list, from, reason);
  m_number = from->m_number;
  m_link = index_pointer(from->m_link, list);
}

void TEST_ENTITY::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason, bool dpcpy_skip) const {
  ENTITY::copy_scan(list, reason, dpcpy_skip);
  list.add(m_link);
}

void TEST_ENTITY::fix_common(ENTITY* array[], SCAN_TYPE reason) {
  ENTITY::fix_common(array, reason);
  m_link = read_array(array, m_link);
}

bool TEST_ENTITY::bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const {
  const auto* o = static_cast<const TEST_ENTITY*>(other);
  return ENTITY::bulletin_no_change_vf(other, identical_comparator) && o->m_number == m_number && o->m_link == m_link;
}

// TEST_ENTITY_GEOM

TEST_ENTITY_GEOM::TEST_ENTITY_GEOM(int number, double real, const SPAposition& point, const SPAvector& direction,
                                   const SPAtransf& transform)
    : TEST_ENTITY(number), m_real(real), m_point(point), m_direction(direction), m_transform(transform) {}

TEST_ENTITY_GEOM::~TEST_ENTITY_GEOM() = default;

void TEST_ENTITY_GEOM::set_real(double real) {
  backup();
  m_real = real;
}

bool TEST_ENTITY_GEOM::apply_transform(const SPAtransf& transform, ENTITY_LIST& done, bool negate) {
  if (done.lookup(this) >= 0) return false;
  backup();
  m_point *= transform;
  m_direction *= transform;
  return TEST_ENTITY::apply_transform(transform, done, negate);
}

bool TEST_ENTITY_GEOM::bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const {
  const auto* o = static_cast<const TEST_ENTITY_GEOM*>(other);
  return TEST_ENTITY::bulletin_no_change_vf(other, identical_comparator) && SameBits(o->m_real, m_real) &&
         same_point(o->m_point, m_point, 0) && same_vector(o->m_direction, m_direction, 0) &&
         SameTransf(o->m_transform, m_transform);
}

void TEST_ENTITY_GEOM::save_common(ENTITY_LIST& list) const {
  write_id_level("test_entity_geom", 2);
  TEST_ENTITY::save_common(list);
  write_real(m_real);
  write_position(m_point);
  write_vector(m_direction);
  write_transf(m_transform);
}

void TEST_ENTITY_GEOM::restore_common() {
  TEST_ENTITY::restore_common();
  m_real = read_real();
  m_point = read_position();
  m_direction = read_vector();
  m_transform = read_transf();
}

void TEST_ENTITY_GEOM::copy_common(ENTITY_LIST& list, const TEST_ENTITY_GEOM* from, SCAN_TYPE reason) {
  TEST_ENTITY::copy_common(list, from, reason);
  m_real = from->m_real;
  m_point = from->m_point;
  m_direction = from->m_direction;
  m_transform = from->m_transform;
}

// TEST_ENTITY_TEXT

TEST_ENTITY_TEXT::TEST_ENTITY_TEXT(int number, const std::string& text, bool flag, ENTITY* second)
    : TEST_ENTITY_GEOM(number, 0, SPAposition(), SPAvector()), m_text(text), m_flag(flag), m_second(second) {}

TEST_ENTITY_TEXT::~TEST_ENTITY_TEXT() = default;

void TEST_ENTITY_TEXT::set_second(ENTITY* second) {
  backup();
  m_second = second;
}

void TEST_ENTITY_TEXT::save_common(ENTITY_LIST& list) const {
  write_id_level("test_entity_text", 3);
  TEST_ENTITY_GEOM::save_common(list);
  write_string(m_text);
  write_logical(m_flag);
  write_ptr(m_second, list);
}

void TEST_ENTITY_TEXT::restore_common() {
  TEST_ENTITY_GEOM::restore_common();
  m_text = read_string();
  m_flag = read_logical();
  m_second = read_ptr();
}

void TEST_ENTITY_TEXT::copy_common(ENTITY_LIST& list, const TEST_ENTITY_TEXT* from, SCAN_TYPE reason) {
  TEST_ENTITY_GEOM::copy_common(list, from, reason);
  m_text = from->m_text;
  m_flag = from->m_flag;
  m_second = index_pointer(from->m_second, list);
}

void TEST_ENTITY_TEXT::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason, bool dpcpy_skip) const {
  TEST_ENTITY_GEOM::copy_scan(list, reason, dpcpy_skip);
  list.add(m_second);
}

void TEST_ENTITY_TEXT::fix_common(ENTITY* array[], SCAN_TYPE reason) {
  TEST_ENTITY_GEOM::fix_common(array, reason);
  m_second = read_array(array, m_second);
}

bool TEST_ENTITY_TEXT::bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const {
  const auto* o = static_cast<const TEST_ENTITY_TEXT*>(other);
  return TEST_ENTITY_GEOM::bulletin_no_change_vf(other, identical_comparator) && o->m_text == m_text &&
         o->m_flag == m_flag && o->m_second == m_second;
}

// TEST_ATTRIB

TEST_ATTRIB::~TEST_ATTRIB() = default;

void TEST_ATTRIB::lose() {
  if (!is_losing()) Log("lose " + std::to_string(m_number));
  ATTRIB::lose();
}

void TEST_ATTRIB::split_owner(ENTITY* new_entity) { Log("split " + std::to_string(m_number) + " new " + Id(new_entity)); }

void TEST_ATTRIB::merge_owner(ENTITY* other, logical delete_owner) {
  Log("merge " + std::to_string(m_number) + " other " + Id(other) + " delete " + (delete_owner ? "1" : "0"));
}

void TEST_ATTRIB::trans_owner(const SPAtransf&) { Log("trans " + std::to_string(m_number)); }

void TEST_ATTRIB::copy_owner(ENTITY* copy) { Log("copy " + std::to_string(m_number) + " copy " + Id(copy)); }

void TEST_ATTRIB::replace_owner(ENTITY*, logical) { Log("replace " + std::to_string(m_number)); }

void TEST_ATTRIB::reverse_owner() { Log("reverse " + std::to_string(m_number)); }

void TEST_ATTRIB::warp_owner(law*) { Log("warp " + std::to_string(m_number)); }

void TEST_ATTRIB::to_tolerant_owner(ENTITY*) { Log("to_tolerant " + std::to_string(m_number)); }

void TEST_ATTRIB::from_tolerant_owner(ENTITY*) { Log("from_tolerant " + std::to_string(m_number)); }

bool TEST_ATTRIB::bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const {
  const auto* o = static_cast<const TEST_ATTRIB*>(other);
  return ATTRIB::bulletin_no_change_vf(other, identical_comparator) && o->m_number == m_number &&
         o->m_copyable == m_copyable;
}

void TEST_ATTRIB::save_common(ENTITY_LIST& list) const {
  write_id_level("test_attrib", 2);
  ATTRIB::save_common(list);
  write_int(m_number);
  write_logical(m_copyable);
}

void TEST_ATTRIB::restore_common() {
  ATTRIB::restore_common();
  m_number = read_int();
  m_copyable = read_logical();
}

void TEST_ATTRIB::copy_common(ENTITY_LIST& list, const TEST_ATTRIB* from, SCAN_TYPE reason) {
  ATTRIB::copy_common(list, from, reason);
  m_number = from->m_number;
  m_copyable = from->m_copyable;
}

namespace kernel_test {

bool register_test_types() {
  restore_def* const defs[] = {&TEST_ENTITY_restore_def, &TEST_ENTITY_GEOM_restore_def, &TEST_ENTITY_TEXT_restore_def,
                               &TEST_ATTRIB_restore_def};
  return enter_restore_defs(defs, sizeof defs / sizeof defs[0]);
}

std::vector<std::string>& test_attrib_events() {
  static std::vector<std::string> events;
  return events;
}

namespace {
// Appends without making temporary strings: the dump of a large list stays quick.
void Put(std::string& out, const char* text) { out += text; }
void Put(std::string& out, const std::string& text) { out += text; }
void PutInt(std::string& out, long long value) {
  char text[24];
  const int n = std::snprintf(text, sizeof text, "%lld", value);
  out.append(text, static_cast<size_t>(n));
}
// A real as the hexadecimal digits of its bits: exact, and quick to make.
void PutReal(std::string& out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  static const char kDigits[] = "0123456789abcdef";
  char text[16];
  for (int i = 15; i >= 0; --i, bits >>= 4) text[i] = kDigits[bits & 15];
  out.append(text, 16);
}
void PutTriple(std::string& out, double x, double y, double z) {
  out += '(';
  PutReal(out, x);
  out += ' ';
  PutReal(out, y);
  out += ' ';
  PutReal(out, z);
  out += ')';
}
void PutTransf(std::string& out, const SPAtransf& t) {
  out += '[';
  for (int r = 0; r < 3; ++r) PutTriple(out, t.affine().element(r, 0), t.affine().element(r, 1), t.affine().element(r, 2));
  out += ' ';
  PutTriple(out, t.translation().x(), t.translation().y(), t.translation().z());
  out += ' ';
  PutReal(out, t.scaling());
  out += ' ';
  out += t.rotate() ? 'r' : '-';
  out += t.reflect() ? 'm' : '-';
  out += t.shear() ? 's' : '-';
  out += ']';
}

// Numbers entities in the order they are reached.
class Dumper {
 public:
  int Index(const ENTITY* entity) {
    auto [it, added] = m_index.emplace(entity, static_cast<int>(m_order.size()));
    if (added) m_order.push_back(entity);
    return it->second;
  }

  void Ref(std::string& out, const ENTITY* entity) {
    if (!entity) {
      out += "none";
      return;
    }
    out += '#';
    PutInt(out, Index(entity));
  }

  void Line(std::string& out, const ENTITY* e) {
    Ref(out, e);
    out += ' ';
    Put(out, e->type_name());
    if (is_TEST_ENTITY(e)) {
      const auto* t = static_cast<const TEST_ENTITY*>(e);
      Put(out, " number ");
      PutInt(out, t->number());
      Put(out, " link ");
      Ref(out, t->link());
    }
    if (is_TEST_ENTITY_GEOM(e)) {
      const auto* g = static_cast<const TEST_ENTITY_GEOM*>(e);
      Put(out, " real ");
      PutReal(out, g->real());
      Put(out, " point ");
      PutTriple(out, g->point().x(), g->point().y(), g->point().z());
      Put(out, " direction ");
      PutTriple(out, g->direction().x(), g->direction().y(), g->direction().z());
      Put(out, " transform ");
      PutTransf(out, g->transform());
    }
    if (is_TEST_ENTITY_TEXT(e)) {
      const auto* t = static_cast<const TEST_ENTITY_TEXT*>(e);
      Put(out, " text \"");
      Put(out, t->text());
      Put(out, t->flag() ? "\" flag T second " : "\" flag F second ");
      Ref(out, t->second());
    }
    if (is_ATTRIB(e)) {
      Put(out, " owner ");
      Ref(out, e->owner());
    }
    if (is_TEST_ATTRIB(e)) {
      Put(out, " number ");
      PutInt(out, static_cast<const TEST_ATTRIB*>(e)->number());
    }
    if (is_ATTRIB_TAG(e)) {
      const auto* t = static_cast<const ATTRIB_TAG*>(e);
      Put(out, t->origin_lost() ? " lost T" : " lost F");
      Put(out, t->internal() ? " internal T" : " internal F");
    }
    if (is_ATTRIB_GEN_NAME(e)) {
      const auto* n = static_cast<const ATTRIB_GEN_NAME*>(e);
      Put(out, " name \"");
      Put(out, n->name());
      Put(out, "\" actions ");
      for (int action : {static_cast<int>(n->split_owner_action()), static_cast<int>(n->merge_owner_action()),
                         static_cast<int>(n->trans_owner_action()), static_cast<int>(n->copy_owner_action())})
        PutInt(out, action);
    }
    if (is_ATTRIB_GEN_INTEGER(e)) {
      Put(out, " value ");
      PutInt(out, static_cast<const ATTRIB_GEN_INTEGER*>(e)->value());
    }
    if (is_ATTRIB_GEN_REAL(e)) {
      Put(out, " value ");
      PutReal(out, static_cast<const ATTRIB_GEN_REAL*>(e)->value());
    }
    if (is_ATTRIB_GEN_STRING(e)) {
      Put(out, " value \"");
      Put(out, static_cast<const ATTRIB_GEN_STRING*>(e)->value());
      out += '"';
    }
    if (is_ATTRIB_GEN_ENTITY(e)) {
      Put(out, " value ");
      Ref(out, static_cast<const ATTRIB_GEN_ENTITY*>(e)->value());
    }
    Put(out, " attributes [");
    for (const ATTRIB* a = e->attrib(); a; a = a->next()) {
      if (a != e->attrib()) out += ' ';
      Ref(out, a);
    }
    Put(out, "]\n");
  }

  std::string Dump(const ENTITY_LIST& list) {
    for (int i = 0; i < list.count(); ++i)
      if (list[i]) Index(list[i]);
    std::string text;
    for (size_t at = 0; at < m_order.size(); ++at) Line(text, m_order[at]);
    return text;
  }

 private:
  std::unordered_map<const ENTITY*, int> m_index;
  std::vector<const ENTITY*> m_order;
};

void WriteField(FileInterface* file, const record_field& field) {
  std::visit(
      [file](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int32_t>) {
          file->write_long(value);
        } else if constexpr (std::is_same_v<T, double>) {
          file->write_double(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
          file->write_string(value.data(), value.size());
        } else if constexpr (std::is_same_v<T, bool>) {
          file->write_logical(value, "F", "T");
        } else if constexpr (std::is_same_v<T, pointer_field>) {
          file->write_pointer(value.index);
        } else if constexpr (std::is_same_v<T, SPAposition>) {
          const double xyz[3] = {value.x(), value.y(), value.z()};
          file->write_position(xyz);
        } else if constexpr (std::is_same_v<T, SPAvector>) {
          const double xyz[3] = {value.x(), value.y(), value.z()};
          file->write_vector(xyz);
        } else {
          save_file_scope scope(file);
          write_transf(value);
        }
      },
      field);
}
}  // namespace

std::string dump_entities(const ENTITY_LIST& list) { return Dumper().Dump(list); }

std::vector<record_field> base_entity_fields(int32_t saved_id, int32_t attrib_index) {
  return {saved_id, pointer_field{attrib_index}};
}

void write_list_header(FileInterface* file, int32_t listed, uint32_t count, double units, int32_t version) {
  file->write_string(kKernelListMagic, std::strlen(kKernelListMagic));
  file->write_long(version);
  file->write_double(units);
  file->write_long(listed);
  file->write_length(count);
}

void write_record(FileInterface* file, const test_record& record) {
  for (const auto& [name, level] : record.chain) file->write_id_level(name.c_str(), level);
  const FilePosition length_mark = file->set_mark();
  file->write_length(0);
  const FilePosition start = file->set_mark();
  for (const record_field& field : record.fields) WriteField(file, field);
  const FilePosition end = file->set_mark();
  if (record.end_marker) file->write_end_of_record();
  const FilePosition after = file->set_mark();
  file->goto_mark(length_mark);
  file->write_length(static_cast<uint32_t>(end - start + record.length_error));
  file->goto_mark(after);
}

void long_operation(int steps) {
  for (int i = 0; i < steps; ++i) check_interrupt();
}

}  // namespace kernel_test

namespace {
[[maybe_unused]] const bool kRegistered = kernel_test::register_test_types();
}  // namespace
