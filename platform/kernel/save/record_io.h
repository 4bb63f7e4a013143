#pragma once
// The values of entity records, written to and read from the kernel's current save file
// (set_savres_file_interface). Logicals are written as words, "F" and "T" unless the caller
// names others. Pointers are written as the entity's index in the list being saved, which grows
// by every savable entity a record points to, so that it is saved too; a pointer to an entity
// that is not savable is saved as none. A pointer read back is an index pointer (entity.h), range-
// checked against the number of entities being restored, until fix_pointers turns it back.
//
// Every function raises SAVRES_NO_FILE when there is no current save file.

#include <cstdint>
#include <string>

#include "platform/kernel/core/box.h"
#include "platform/kernel/core/transf.h"
#include "platform/kernel/file_interface.h"

class ENTITY;
class ENTITY_LIST;

void write_int(int value);
void write_long(int32_t value);
void write_real(double value);
void write_double(double value);
void write_logical(bool value, const char* false_word = "F", const char* true_word = "T");
void write_id_level(const char* name, int level);
void write_ptr(const ENTITY* entity, ENTITY_LIST& list);
void write_position(const SPAposition& position);
void write_vector(const SPAvector& vector);
void write_unit_vector(const SPAunit_vector& vector);
void write_transf(const SPAtransf& transform);

int read_int();
int32_t read_long();
double read_real();
double read_double();
bool read_logical(const char* false_word = "F", const char* true_word = "T");
void read_id_level(std::string& name, int& level);
ENTITY* read_ptr();
SPAposition read_position();
SPAvector read_vector();
// Normalised again, so that a damaged file cannot give a direction of another length.
SPAunit_vector read_unit_vector();
// The transform as stored; a matrix with a non-finite value raises SAVRES_BAD_DATA.
SPAtransf read_transf();

// The current save file, or SAVRES_NO_FILE.
FileInterface* current_save_file();

// Makes a file the current save file for the life of the object.
class save_file_scope {
 public:
  explicit save_file_scope(FileInterface* file) : m_previous(set_savres_file_interface(file)) {}
  ~save_file_scope() { set_savres_file_interface(m_previous); }
  save_file_scope(const save_file_scope&) = delete;
  save_file_scope& operator=(const save_file_scope&) = delete;

 private:
  FileInterface* m_previous;
};
