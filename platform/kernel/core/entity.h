#pragma once
// ENTITY: the base of every kernel object that is saved, copied and kept in history.
//
// The kernel allocates every entity (new) and frees it (lose, or a failed restore or copy); an
// entity's address stays the same for its whole life. Every entity gets an entity id (tag) at
// creation; the id is not part of its contents: a copy gets an id of its own, a backup keeps its
// entity's, and a saved entity is restored with the id it was saved with (the base entity's part
// of its record).
// Destructors only free what the object owns: they never follow pointers to other entities, so
// the kernel can free half-made entities.
//
// A class takes part in the protocol through three macros:
//   ENTITY_TYPE_DECL(C)           in its header, outside the class: C_TYPE, C_restore_def,
//                                 C_subclasses and is_C;
//   ENTITY_TYPE_MEMBERS(C)        in the class body: identity, type_name, size, the method table,
//                                 make_copy, copy_data, save, fix_pointers and the restore
//                                 function, plus the declarations of save_common, restore_common
//                                 and copy_common, which the class writes itself;
//   ENTITY_TYPE_DEF(C, P, N, L)   in its source: the class C with parent P, save name N and
//                                 derivation level L, with a static registrar.
// A class with pointers to other entities also writes copy_scan (adding them to the list),
// fix_common (turning list indices back into pointers with read_array) and, when its backup
// copies need it, fixup_copy. Each of these calls its parent's first.
//
// History (history/): with the "logging" option on, every change is recorded on a bulletin board
// of the default stream's current delta state. A new entity is recorded as created; backup, which
// every setter calls before it changes a field, keeps one copy of the old contents per entity and
// board (make_copy); lose records the deletion and keeps the entity allocated, dead, as long as a
// bulletin refers to it. Rolls exchange the contents of an entity and its backup through
// roll_assign (the class's copy assignment and fixup_copy), so addresses and ids never change and
// a class's copy assignment must copy its contents (the ENTITY_TYPE_DEF default does).
//
// save_common writes write_id_level(N, L) first, then calls the parent's save_common, then
// writes its own fields; restore_common calls the parent's and then reads its own fields.
// copy_common copies the fields of another object, storing pointers as list indices
// (index_pointer); fix_common turns them back.

#include <cstdint>
#include <cstdio>

#include "platform/kernel/core/method_table.h"
#include "platform/kernel/core/type_registry.h"

class ATTRIB;
class BULLETIN;
class ENTITY_LIST;
class HISTORY_STREAM;
class SPAtransf;
namespace kernel_history {
struct access;
}  // namespace kernel_history

using logical = bool;
using tag_id_type = int32_t;

// Why entities are scanned, copied or fixed up.
enum SCAN_TYPE {
  SCAN_UNKNOWN = 0,     // a restore
  SCAN_COPY = 1,        // a copy: copyable attributes go along
  SCAN_DISTRIBUTE = 2,  // moving entities between histories
  SCAN_DEEP_COPY = 3,   // everything an entity reaches
};

// The kinds of history bulletins; a bulletin without one side is a creation or deletion.
enum BULLETIN_TYPE {
  NO_BULLETIN = 0,
  CREATE_BULLETIN = 1,
  CHANGE_BULLETIN = 2,
  DELETE_BULLETIN = 3,
};

// Pointers stored as list indices between copy_common (or restore) and fix_common: index i is
// kept as the pointer value i + 1, so a null pointer stays null.
ENTITY* index_pointer(int index);
int pointer_index(const ENTITY* encoded);
// The list index of an entity as such a pointer (null when it is null or not in the list).
ENTITY* index_pointer(const ENTITY* entity, const ENTITY_LIST& list);
// The entity an index pointer stands for.
ENTITY* read_array(ENTITY* const array[], const ENTITY* encoded);
// The same, checked to be of the type the test accepts (a restored file may name any entity);
// an entity of another type raises SAVRES_BAD_DATA.
ENTITY* read_array_checked(ENTITY* const array[], const ENTITY* encoded, bool (*is_type)(const ENTITY*),
                           const char* what);

#define ENTITY_TYPE_DECL(THIS)             \
  extern int THIS##_TYPE;                  \
  extern restore_def THIS##_restore_def;   \
  extern subclass_list& THIS##_subclasses; \
  bool is_##THIS(const ENTITY* entity);

#define ENTITY_TYPE_MEMBERS(THIS)                                                                \
 public:                                                                                        \
  int identity(int level = 0) const override;                                                    \
  const char* type_name() const override;                                                        \
  int size() const override;                                                                     \
  bool call_method(const METHOD_ID& id, const METHOD_ARGS& args) override;                       \
  static bool add_method(const METHOD_ID& id, MethodFunction function);                          \
  static METHOD_TABLE& method_table();                                                           \
  ENTITY* make_copy() const override;                                                            \
  void roll_assign(const ENTITY* from) override;                                                 \
  ENTITY* copy_data(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const override;             \
  void save(ENTITY_LIST& list) const override;                                                   \
  void fix_pointers(ENTITY* array[], SCAN_TYPE reason) override;                                 \
  static ENTITY* restore_entity();                                                               \
  void save_common(ENTITY_LIST& list) const;                                                     \
  void restore_common();                                                                         \
  void copy_common(ENTITY_LIST& list, const THIS* from, SCAN_TYPE reason = SCAN_COPY);

#define ENTITY_TYPE_DEF(THIS, PARENT, NAME, LEVEL)                                                 \
  int THIS##_TYPE = 0;                                                                             \
  constinit restore_def THIS##_restore_def(&PARENT##_restore_def, NAME, LEVEL, &THIS::restore_entity, \
                                           &THIS##_TYPE);                                           \
  subclass_list& THIS##_subclasses = THIS##_restore_def.subclasses;                                \
  static const entity_registrar THIS##_registrar(THIS##_restore_def);                              \
  bool is_##THIS(const ENTITY* entity) { return entity && entity->identity(LEVEL) == THIS##_TYPE; } \
  int THIS::identity(int level) const {                                                            \
    if (level == 0 || level == (LEVEL)) return THIS##_TYPE;                                        \
    if (level < 0) return PARENT::identity(level + 1);                                             \
    if (level > (LEVEL)) return -1;                                                                \
    return PARENT::identity(level);                                                                \
  }                                                                                                \
  const char* THIS::type_name() const { return NAME; }                                             \
  int THIS::size() const { return static_cast<int>(sizeof(THIS)); }                                \
  METHOD_TABLE& THIS::method_table() {                                                             \
    static METHOD_TABLE table;                                                                     \
    return table;                                                                                  \
  }                                                                                                \
  bool THIS::add_method(const METHOD_ID& id, MethodFunction function) {                            \
    return method_table().add(id, function);                                                       \
  }                                                                                                \
  bool THIS::call_method(const METHOD_ID& id, const METHOD_ARGS& args) {                           \
    if (!method_args_match(id, args)) return false;                                                \
    if (MethodFunction function = method_table().find(id)) return function(this, args);            \
    return PARENT::call_method(id, args);                                                          \
  }                                                                                                \
  ENTITY* THIS::make_copy() const {                                                                \
    THIS* copy = new THIS(*this);                                                                  \
    fixup_copy(copy);                                                                              \
    return copy;                                                                                   \
  }                                                                                                \
  void THIS::roll_assign(const ENTITY* from) {                                                     \
    const THIS* other = static_cast<const THIS*>(from);                                            \
    *this = *other;                                                                                \
    other->fixup_copy(this);                                                                       \
  }                                                                                                \
  ENTITY* THIS::copy_data(ENTITY_LIST& list, SCAN_TYPE reason) const {                             \
    THIS* copy = new THIS;                                                                         \
    copy->copy_common(list, this, reason);                                                         \
    return copy;                                                                                   \
  }                                                                                                \
  void THIS::save(ENTITY_LIST& list) const {                                                       \
    save_begin();                                                                                  \
    save_common(list);                                                                             \
    save_end();                                                                                    \
  }                                                                                                \
  void THIS::fix_pointers(ENTITY* array[], SCAN_TYPE reason) { fix_common(array, reason); }        \
  ENTITY* THIS::restore_entity() {                                                                 \
    THIS* entity = new THIS;                                                                       \
    entity->restore_common();                                                                      \
    return entity;                                                                                 \
  }

// An entity record: begun before save_common, ended after it (save/entity_save.h).
void save_begin();
void save_end();

ENTITY_TYPE_DECL(ENTITY)

class ENTITY {
 public:
  // Type.
  virtual int identity(int level = 0) const;
  virtual const char* type_name() const;
  virtual int size() const;
  virtual bool call_method(const METHOD_ID& id, const METHOD_ARGS& args);
  static bool add_method(const METHOD_ID& id, MethodFunction function);
  static METHOD_TABLE& method_table();

  // The entity's id, unique among the live entities of its history stream (new entities are
  // numbered by one counter of the process).
  tag_id_type tag() const { return m_tag; }
  // The first attribute of the chain; attributes follow through ATTRIB::next.
  ATTRIB* attrib() const { return m_attrib; }
  // The entity this one belongs to (an attribute's owner); null for a top entity.
  virtual ENTITY* owner() const;

  // Lifetime and history. backup is called before any field changes; lose deletes the entity:
  // each attribute of the chain is lost first (in chain order), then the entity (see above; with
  // logging off it is freed at once).
  void backup();
  virtual void lose();
  // Whether lose is running for this entity, or ran and the entity is dead.
  bool is_losing() const { return m_losing; }
  virtual ENTITY* make_copy() const;
  // Takes the contents of another entity of the same class (its fields, attribute chain and use
  // count); the id, the history bookkeeping and, for an attribute, nothing else stays.
  virtual void roll_assign(const ENTITY* from);
  // Told after a roll moved the entity: CHANGE_BULLETIN with its backup (which now holds the
  // contents it had before the roll), DELETE_BULLETIN when the roll took it out of the model and
  // CREATE_BULLETIN when it brought it back, both with no other entity.
  virtual void roll_notify(BULLETIN_TYPE type, ENTITY* other);
  // The history stream of the entity's top owner: an attribute has no stream of its own.
  HISTORY_STREAM* history() const;
  // The backup that the entity's newest bulletin keeps (its contents before that bulletin's
  // board), or null.
  ENTITY* rollback() const;
  // Whether other (a copy of this entity taken earlier) has the same contents. Each class with
  // fields of its own compares them and asks its parent.
  virtual bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const;
  virtual bool deletable() const;
  virtual bool copyable() const;
  virtual bool savable() const;
  virtual bool is_deepcopyable() const;

  // Copies: see above. ENTITY's own contents are its attribute chain.
  virtual void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY, bool dpcpy_skip = false) const;
  virtual ENTITY* copy_data(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const;
  virtual void fix_pointers(ENTITY* array[], SCAN_TYPE reason);
  void copy_common(ENTITY_LIST& list, const ENTITY* from, SCAN_TYPE reason = SCAN_COPY);
  void fix_common(ENTITY* array[], SCAN_TYPE reason);
  // Copies ENTITY's contents (attribute chain, use count) into a backup copy.
  void fixup_copy(ENTITY* rollback) const;

  // Save and restore: see above and save/entity_save.h.
  virtual void save(ENTITY_LIST& list) const;
  void save_common(ENTITY_LIST& list) const;
  void restore_common();

  // Use counts, for entities shared by several owners; entities answer is_use_counted false
  // unless their class says otherwise, and then add and remove do nothing.
  virtual bool is_use_counted() const;
  virtual void add();
  // One use less; at none the entity is lost when lose_if_zero is set.
  virtual void remove(bool lose_if_zero = true);
  virtual int use_count() const;
  virtual void set_use_count(int count);

  // Applies a transformation: each entity once per call (done collects them); ENTITY's own part
  // tells the attributes (trans_owner). False when the entity was done already.
  virtual bool apply_transform(const SPAtransf& transform, ENTITY_LIST& done, bool negate = false);

  // A few lines about the entity.
  virtual void debug_ent(FILE* out) const;

 protected:
  ENTITY();
  // A new entity with its own id and no attributes; nothing of other is taken.
  ENTITY(const ENTITY& other);
  // Keeps this entity's id and attributes.
  ENTITY& operator=(const ENTITY&) { return *this; }
  virtual ~ENTITY();

 private:
  friend class ATTRIB;
  friend void destroy_entity(ENTITY* entity);
  friend uint64_t entity_serial(const ENTITY* entity);
  friend struct kernel_history::access;

  ATTRIB* m_attrib = nullptr;
  int m_use_count = 0;
  bool m_losing = false;
  // What the entity is to the history: live (part of the model), dead (lost, kept for the
  // bulletins that refer to it), a backup, or being restored (history/history_internal.h).
  uint8_t m_state = 0;
  tag_id_type m_tag;
  // Bulletins that refer to the entity; a dead entity or backup is freed when none is left.
  int32_t m_bulletin_refs = 0;
  uint64_t m_serial;
  // The stream whose entity it is (for an attribute, where it was made; see history()).
  HISTORY_STREAM* m_history = nullptr;
  // The newest bulletin with this entity as its live side, or its deletion.
  BULLETIN* m_bulletin = nullptr;
};

// The owner at the top: following owner until there is none.
ENTITY* get_owner(ENTITY* entity);
