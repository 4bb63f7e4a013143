#pragma once
// Entity records and entity lists in kernel save files (docs/kernel-save-format.md).
//
// A record is written by an entity's save: save_begin, save_common (the type chain through
// write_id_level, most derived class first, then the fields, base class first), save_end. The
// base entity's part of save_common checks the chain against the entity's class, then writes the
// record's length (filled in at save_end) and its own fields; save_end writes the end marker.
//
// restore_entity_record reads a record's type chain and length and calls the restore function
// of the class registered for the longest matching part of the chain. A record of a class that
// is not registered restores as its nearest registered base, and the rest of the record is
// skipped (and reported through the diagnostic output); a chain with no registered member raises
// SAVRES_UNKNOWN_TYPE. A restore function that reads less or more than the record raises
// SAVRES_BAD_DATA naming the class.

#include <string>

#include "platform/kernel/core/callback_list.h"
#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/core/outcome.h"
#include "platform/kernel/file_interface.h"

// The first value of a saved entity list.
constexpr char kKernelListMagic[] = "VXKERNEL-ENTITIES";
// The format version of kernel entity lists written now; a file of a newer version is refused
// (SAVRES_BAD_VERSION). It concerns the kernel's own records only.
constexpr int32_t kKernelSaveVersion = 1;
// Records may restore further records inside them, up to this depth.
constexpr int kMaxRestoreDepth = 64;

// Reads one record from the current save file and answers the restored entity.
ENTITY* restore_entity_record();
// While a list is restored: the entity id that the record being restored was saved with (-1
// outside a restore). The base entity's restore_common sets it.
tag_id_type restoring_saved_id();

// Calls around saving and restoring, in the order of get_svres_callbacks_list. After_Restore runs
// once the restored entities are linked, with their number.
class svres_callbacks {
 public:
  virtual ~svres_callbacks();
  virtual void Before_Save();
  virtual void After_Restore(int restored);
};

using svres_callback_list = toolkit_callback_list<svres_callbacks>;
svres_callback_list& get_svres_callbacks_list();

// What a saved list says about itself; the units (model units per millimetre, 1 by default)
// go into every list saved and come back from every list restored.
class FileInfo {
 public:
  double units() const { return m_units; }
  void set_units(double units) { m_units = units; }

 private:
  double m_units = 1.0;
};

// Parts of FileInfo for api_set_file_info.
constexpr unsigned long FileUnits = 2;

// Sets the parts of the kernel's file information the mask names; units must be positive.
outcome api_set_file_info(unsigned long mask, const FileInfo& info);
outcome api_get_file_info(FileInfo& info);

// Saves the savable entities of the list, and every entity they point to, at the current
// position of the file, which is the current save file meanwhile.
outcome api_save_entity_list(FileInterface* file, const ENTITY_LIST& entities);
// Restores a list saved by api_save_entity_list from the current position of the file and adds
// the entities that were in the saved list to entities. On failure no restored entity is left.
outcome api_restore_entity_list(FileInterface* file, ENTITY_LIST& entities);
