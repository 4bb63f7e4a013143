#pragma once
// Test support for the kernel and the libraries above it: a small family of test entities with
// scalar fields and pointers, an attribute that records the events it is told, a canonical dump
// of a set of entities, and a writer of records of any type chain with any fields (for files of
// other versions and for damaged files).
//
// The family: TEST_ENTITY ("test_entity", level 1: a number and a pointer), TEST_ENTITY_GEOM
// ("test_entity_geom", level 2: a real, a position, a vector and a transform) and
// TEST_ENTITY_TEXT ("test_entity_text", level 3: a string, a logical and a second pointer);
// TEST_ATTRIB ("test_attrib", level 2 under ATTRIB: a number).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/kernel/core/attrib.h"
#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/core/transf.h"
#include "platform/kernel/file_interface.h"

ENTITY_TYPE_DECL(TEST_ENTITY)
ENTITY_TYPE_DECL(TEST_ENTITY_GEOM)
ENTITY_TYPE_DECL(TEST_ENTITY_TEXT)
ENTITY_TYPE_DECL(TEST_ATTRIB)

class TEST_ENTITY : public ENTITY {
 public:
  explicit TEST_ENTITY(int number = 0, ENTITY* link = nullptr) : m_number(number), m_link(link) {}
  TEST_ENTITY(const TEST_ENTITY&) = default;
  ENTITY_TYPE_MEMBERS(TEST_ENTITY)

  int number() const { return m_number; }
  ENTITY* link() const { return m_link; }
  void set_number(int number);
  void set_link(ENTITY* link);

  void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY, bool dpcpy_skip = false) const override;
  void fix_common(ENTITY* array[], SCAN_TYPE reason);
  bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const override;

 protected:
  ~TEST_ENTITY() override;

 private:
  int m_number;
  ENTITY* m_link;
};

class TEST_ENTITY_GEOM : public TEST_ENTITY {
 public:
  TEST_ENTITY_GEOM() = default;
  TEST_ENTITY_GEOM(int number, double real, const SPAposition& point, const SPAvector& direction,
                   const SPAtransf& transform = SPAtransf());
  TEST_ENTITY_GEOM(const TEST_ENTITY_GEOM&) = default;
  ENTITY_TYPE_MEMBERS(TEST_ENTITY_GEOM)

  double real() const { return m_real; }
  const SPAposition& point() const { return m_point; }
  const SPAvector& direction() const { return m_direction; }
  const SPAtransf& transform() const { return m_transform; }
  void set_real(double real);
  // Moves the point and turns the direction (a test of apply_transform).
  bool apply_transform(const SPAtransf& transform, ENTITY_LIST& done, bool negate = false) override;
  bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const override;

 protected:
  ~TEST_ENTITY_GEOM() override;

 private:
  double m_real = 0;
  SPAposition m_point;
  SPAvector m_direction;
  SPAtransf m_transform;
};

class TEST_ENTITY_TEXT : public TEST_ENTITY_GEOM {
 public:
  TEST_ENTITY_TEXT() = default;
  TEST_ENTITY_TEXT(int number, const std::string& text, bool flag, ENTITY* second = nullptr);
  TEST_ENTITY_TEXT(const TEST_ENTITY_TEXT&) = default;
  ENTITY_TYPE_MEMBERS(TEST_ENTITY_TEXT)

  const std::string& text() const { return m_text; }
  bool flag() const { return m_flag; }
  ENTITY* second() const { return m_second; }
  void set_second(ENTITY* second);

  void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY, bool dpcpy_skip = false) const override;
  void fix_common(ENTITY* array[], SCAN_TYPE reason);
  bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const override;

 protected:
  ~TEST_ENTITY_TEXT() override;

 private:
  std::string m_text;
  bool m_flag = false;
  ENTITY* m_second = nullptr;
};

// Records every event it is told in test_attrib_events, as "<event> <number>" with the event's
// argument after it: "split 7 new <id>", "merge 7 other <id> delete 1", "trans 7", "copy 7 copy
// <id>", "lose 7", "replace 7", "reverse 7", "warp 7", "to_tolerant 7", "from_tolerant 7".
class TEST_ATTRIB : public ATTRIB {
 public:
  explicit TEST_ATTRIB(ENTITY* owner = nullptr, int number = 0, bool copyable = true)
      : ATTRIB(owner), m_number(number), m_copyable(copyable) {}
  TEST_ATTRIB(const TEST_ATTRIB&) = default;
  ENTITY_TYPE_MEMBERS(TEST_ATTRIB)

  int number() const { return m_number; }
  bool copyable() const override { return m_copyable; }
  void lose() override;
  void split_owner(ENTITY* new_entity) override;
  void merge_owner(ENTITY* other, logical delete_owner) override;
  void trans_owner(const SPAtransf& transform) override;
  void copy_owner(ENTITY* copy) override;
  void replace_owner(ENTITY* other, logical replace_geometry) override;
  void reverse_owner() override;
  void warp_owner(law* warp) override;
  void to_tolerant_owner(ENTITY* tolerant) override;
  void from_tolerant_owner(ENTITY* exact) override;
  bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const override;

 protected:
  ~TEST_ATTRIB() override;

 private:
  int m_number;
  bool m_copyable;
};

namespace kernel_test {

// The registration function of the test classes; false when any was refused.
bool register_test_types();

std::vector<std::string>& test_attrib_events();

// One line per entity reachable from the list (the listed ones first, then in the order they are
// reached through attributes, pointers and owners): its index, class, fields (reals as exact
// hexadecimal bits), pointers as indices, and its attributes in chain order. Equal for equal
// contents, whatever the addresses and ids.
std::string dump_entities(const ENTITY_LIST& list);

// A field of a written record.
struct pointer_field {
  int32_t index;
};
using record_field = std::variant<int32_t, double, std::string, bool, pointer_field, SPAposition, SPAvector, SPAtransf>;

struct test_record {
  // The type chain, most derived class first, as (save name, level).
  std::vector<std::pair<std::string, int>> chain;
  // The fields, the base entity's two (an id and the first attribute's index) first.
  std::vector<record_field> fields;
  // Added to the true length of the record.
  int32_t length_error = 0;
  bool end_marker = true;
};

// The base entity's fields of a record.
std::vector<record_field> base_entity_fields(int32_t saved_id = 0, int32_t attrib_index = -1);

// Writes the header of an entity list and records, as api_save_entity_list would.
void write_list_header(FileInterface* file, int32_t listed, uint32_t count, double units = 1.0,
                       int32_t version = 1);
void write_record(FileInterface* file, const test_record& record);

// A long kernel operation of the given number of steps, each looking for an interruption.
void long_operation(int steps);

}  // namespace kernel_test
