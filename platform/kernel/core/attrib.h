#pragma once
// ATTRIB: data attached to an entity, its owner. The attributes of an entity form a chain in the
// order they were attached (new ones go to the end). The kernel tells attributes what happens to
// their owner through events, which the free functions below send to every attribute of the
// owner's chain in chain order; an attribute that an earlier event removed from the chain is not
// told. The base class does nothing on any event.

#include "platform/kernel/core/entity.h"

class SPAtransf;
class law;

ENTITY_TYPE_DECL(ATTRIB)

class ATTRIB : public ENTITY {
 public:
  // Attaches the new attribute at the end of the owner's chain (when there is an owner).
  explicit ATTRIB(ENTITY* owner = nullptr);
  // A new attribute with no owner; nothing of other's place is taken.
  ATTRIB(const ATTRIB& other);
  // Keeps this attribute's owner and place.
  ATTRIB& operator=(const ATTRIB&) { return *this; }

  ENTITY_TYPE_MEMBERS(ATTRIB)

  ENTITY* owner() const override { return m_owner; }
  ATTRIB* next() const { return m_next; }
  ATTRIB* previous() const { return m_previous; }

  // Leaves the owner's chain (backing up the attribute, the owner and the neighbours); the
  // attribute then has no owner.
  void unhook();
  // Moves to the end of another entity's chain.
  void move(ENTITY* new_owner);
  // Leaves the chain, then goes as every entity does.
  void lose() override;

  // Events. The owner was split and new_entity is the new piece; merged with other, where
  // delete_owner tells that this attribute's owner is the one that goes; transformed; copied;
  // replaced by other; reversed; warped; made tolerant; made exact again.
  virtual void split_owner(ENTITY* new_entity);
  virtual void merge_owner(ENTITY* other, logical delete_owner);
  virtual void trans_owner(const SPAtransf& transform);
  virtual void copy_owner(ENTITY* copy);
  virtual void replace_owner(ENTITY* other, logical replace_geometry);
  virtual void reverse_owner();
  virtual void warp_owner(law* warp);
  virtual void to_tolerant_owner(ENTITY* tolerant);
  virtual void from_tolerant_owner(ENTITY* exact);

  // A copied or restored attribute comes along with its owner.
  void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY, bool dpcpy_skip = false) const override;
  void fix_common(ENTITY* array[], SCAN_TYPE reason);
  void fixup_copy(ATTRIB* rollback) const;
  bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const override;
  void debug_ent(FILE* out) const override;

  // After copied or restored entities have their pointers back: checks that every chain holds
  // attributes of its own entity once each, that every attribute with an owner is in the
  // owner's chain, and sets the backward links. Damage raises SAVRES_BAD_DATA.
  static void link_chains(ENTITY* const* entities, size_t count);

 protected:
  ~ATTRIB() override;

 private:
  friend struct kernel_history::access;
  void Attach(ENTITY* owner);

  ENTITY* m_owner = nullptr;
  ATTRIB* m_next = nullptr;
  ATTRIB* m_previous = nullptr;
};

void split_attrib(ENTITY* original, ENTITY* new_entity);
// The survivor's attributes are told first (delete_owner false), then the loser's (true).
void merge_attrib(ENTITY* survivor, ENTITY* loser);
void trans_attrib(ENTITY* entity, const SPAtransf& transform);
void copy_attrib(ENTITY* original, ENTITY* copy);
// Loses every attribute of the chain.
void lose_attrib(ENTITY* entity);
void replace_attrib(ENTITY* original, ENTITY* replacement, logical replace_geometry);
void reverse_attrib(ENTITY* entity);
void warp_attrib(ENTITY* entity, law* warp);
void to_tolerant_attrib(ENTITY* exact, ENTITY* tolerant);
void from_tolerant_attrib(ENTITY* tolerant, ENTITY* exact);
