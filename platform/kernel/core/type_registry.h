#pragma once
// The registry of kernel entity types.
//
// Every persistent class has a registration (restore_def): its save name, its derivation level
// (ENTITY is level 0, a class one level below its parent), its parent's registration, the
// function that restores it and the variable that receives its type number. Registrations are
// constant-initialised objects; entering them into the registry (enter) gives the type number,
// links the class into its parent's subclass list and refuses a class whose level is not its
// parent's plus one, a save name that is not a word of at most kMaxTypeNameLength characters, or a
// second class with the same parent and save name. Entering happens at load, from a static
// registrar beside each class and from each library's registration function, whichever runs
// first; a refused class keeps type number 0 and its library's registration function answers
// false.
//
// A saved record names its class by its type chain: the save names from the class's level down
// to level 1. The registry finds the class registered for the longest part of a chain, starting
// at level 1, so that equal save names at different levels or under different parents stay apart.

#include <string>
#include <utility>
#include <vector>

class ENTITY;
class restore_def;

using restore_function = ENTITY* (*)();

constexpr int kMaxTypeNameLength = 64;
constexpr int kMaxDerivationLevel = 32;

// The registered subclasses of one class.
struct subclass_list {
  restore_def* first = nullptr;
};

class restore_def {
 public:
  // parent is null only for ENTITY itself; restore is null for a class that is never restored
  // as itself (it is then skipped when a record's nearest registered class is looked for).
  constexpr restore_def(restore_def* parent, const char* name, int level, restore_function restore,
                        int* type_number)
      : m_parent(parent), m_name(name), m_level(level), m_restore(restore), m_type_number(type_number) {}
  restore_def(const restore_def&) = delete;
  restore_def& operator=(const restore_def&) = delete;

  // Enters this class (and its parents first) into the registry; false when it is refused.
  // Entering again answers the same.
  bool enter();

  const char* name() const { return m_name; }
  int level() const { return m_level; }
  restore_def* parent() const { return m_parent; }
  restore_function restore() const { return m_restore; }
  // 0 until entered, and for a refused class.
  int type_number() const { return *m_type_number; }
  bool entered() const { return m_state == kEntered; }
  restore_def* next_subclass() const { return m_next; }

  subclass_list subclasses;

 private:
  enum State { kNew, kEntering, kEntered, kRefused };

  restore_def* m_parent;
  const char* m_name;
  int m_level;
  restore_function m_restore;
  int* m_type_number;
  State m_state = kNew;
  restore_def* m_next = nullptr;
};

// Enters a registration when its library is loaded.
class entity_registrar {
 public:
  explicit entity_registrar(restore_def& def) { def.enter(); }
};

// The registration of a type number (null for an unknown one).
const restore_def* find_restore_def(int type_number);
// The registered class for a type chain, given from level 1 upwards: the deepest class whose
// own chain is a start of it, or null. matched receives that class's level (0 when none).
const restore_def* find_restore_def(const std::vector<std::string>& chain_from_level_1, int& matched);
// The registrations refused so far, as readable lines.
std::vector<std::string> refused_registrations();
// Enters every registration in the array; false when any was refused.
bool enter_restore_defs(restore_def* const* defs, size_t count);
