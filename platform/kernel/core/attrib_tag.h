#pragma once
// ATTRIB_TAG: an attribute that stands for its owner where others (annotations) must refer to an
// entity that may go away. When the owner is lost, the tag is not lost with it: it leaves the
// chain and records that its origin was lost, and whoever holds the tag loses it. A tag is not
// copied with its owner.

#include "platform/kernel/core/attrib.h"

ENTITY_TYPE_DECL(ATTRIB_TAG)

class ATTRIB_TAG : public ATTRIB {
 public:
  // internal marks a tag the kernel made for its own bookkeeping.
  explicit ATTRIB_TAG(ENTITY* owner = nullptr, logical internal = false);
  ATTRIB_TAG(const ATTRIB_TAG&) = default;
  ENTITY_TYPE_MEMBERS(ATTRIB_TAG)

  // The entity the tag stands for; null once it was lost.
  ENTITY* origin() const { return owner(); }
  logical origin_lost() const { return m_origin_lost; }
  logical internal() const { return m_internal; }

  void lose() override;
  bool copyable() const override { return false; }
  bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const override;

 protected:
  ~ATTRIB_TAG() override;

 private:
  logical m_origin_lost = false;
  logical m_internal = false;
};
