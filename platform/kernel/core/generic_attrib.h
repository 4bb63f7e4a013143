#pragma once
// Generic attributes: a name and a value (integer, real, string or entity) with an action per
// event that says what becomes of the attribute. The actions, one table for all of them (0 loses
// the attribute and 1 keeps it, for every event):
//
//   event      0             1                  2                  3                  4
//   split      lose: lost    keep: stays on     copy: the new      custom
//                            the original       piece gets one too
//   merge      lose: lost    keep kept: each    keep lost: the     keep one: the      custom
//              on both       side keeps its     loser's moves to   loser's moves only
//              sides         own                the survivor,      when the survivor
//                                               replacing the      has none of that
//                                               survivor's own     name
//   transform  lose: lost    ignore: kept as    apply: kept, the   custom
//                            it is              value transformed
//   copy       lose: the     keep: the copy     copy: as keep, an  custom
//              copy gets     gets one, same     entity value that
//              none          value              was copied along
//                                               names its copy
//
// "Same name" is the name of a generic attribute; each side of a merge acts by its own action;
// custom leaves the event to a derived class. Generic attributes are never copied as entities of
// their own (copyable is false): a copy gets them through copy_owner, by the table. Entity values
// are references, not owned.

#include <string>

#include "platform/kernel/core/attrib.h"

enum split_action { SplitLose = 0, SplitKeep = 1, SplitCopy = 2, SplitCustom = 3 };
enum merge_action { MergeLose = 0, MergeKeepKept = 1, MergeKeepLost = 2, MergeKeepOne = 3, MergeCustom = 4 };
enum trans_action { TransLose = 0, TransIgnore = 1, TransApply = 2, TransCustom = 3 };
enum copy_action { CopyLose = 0, CopyKeep = 1, CopyCopy = 2, CopyCustom = 3 };

ENTITY_TYPE_DECL(ATTRIB_GENERIC)
ENTITY_TYPE_DECL(ATTRIB_GEN_NAME)
ENTITY_TYPE_DECL(ATTRIB_GEN_INTEGER)
ENTITY_TYPE_DECL(ATTRIB_GEN_REAL)
ENTITY_TYPE_DECL(ATTRIB_GEN_STRING)
ENTITY_TYPE_DECL(ATTRIB_GEN_ENTITY)

// The base of generic attributes.
class ATTRIB_GENERIC : public ATTRIB {
 public:
  explicit ATTRIB_GENERIC(ENTITY* owner = nullptr) : ATTRIB(owner) {}
  ATTRIB_GENERIC(const ATTRIB_GENERIC&) = default;
  ENTITY_TYPE_MEMBERS(ATTRIB_GENERIC)

 protected:
  ~ATTRIB_GENERIC() override;
};

// A named generic attribute with its actions; the value classes derive from it.
class ATTRIB_GEN_NAME : public ATTRIB_GENERIC {
 public:
  explicit ATTRIB_GEN_NAME(ENTITY* owner = nullptr, const char* name = "", split_action split = SplitKeep,
                           merge_action merge = MergeKeepKept, trans_action trans = TransIgnore,
                           copy_action copy = CopyKeep);
  ATTRIB_GEN_NAME(const ATTRIB_GEN_NAME&) = default;
  ENTITY_TYPE_MEMBERS(ATTRIB_GEN_NAME)

  const std::string& name() const { return m_name; }
  split_action split_owner_action() const { return m_split; }
  merge_action merge_owner_action() const { return m_merge; }
  trans_action trans_owner_action() const { return m_trans; }
  copy_action copy_owner_action() const { return m_copy; }
  void set_split_owner_action(split_action action);
  void set_merge_owner_action(merge_action action);
  void set_trans_owner_action(trans_action action);
  void set_copy_owner_action(copy_action action);

  bool copyable() const override { return false; }
  void split_owner(ENTITY* new_entity) override;
  void merge_owner(ENTITY* other, logical delete_owner) override;
  void trans_owner(const SPAtransf& transform) override;
  void copy_owner(ENTITY* copy) override;

  // A new attribute of the same class, name, value and actions on another owner.
  virtual ATTRIB_GEN_NAME* duplicate(ENTITY* owner) const;
  // The value's part of TransApply (values without geometry do nothing).
  virtual void apply_value_transform(const SPAtransf& transform);
  // The value's part of CopyCopy, once the copy exists (values without entities do nothing).
  virtual void map_copied_value();

  bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const override;
  void debug_ent(FILE* out) const override;

 protected:
  ~ATTRIB_GEN_NAME() override;
  // The name and actions of another generic attribute.
  void CopyNameAndActions(const ATTRIB_GEN_NAME& other);

 private:
  std::string m_name;
  split_action m_split = SplitKeep;
  merge_action m_merge = MergeKeepKept;
  trans_action m_trans = TransIgnore;
  copy_action m_copy = CopyKeep;
};

class ATTRIB_GEN_INTEGER : public ATTRIB_GEN_NAME {
 public:
  explicit ATTRIB_GEN_INTEGER(ENTITY* owner = nullptr, const char* name = "", int value = 0,
                              split_action split = SplitKeep, merge_action merge = MergeKeepKept,
                              trans_action trans = TransIgnore, copy_action copy = CopyKeep);
  ATTRIB_GEN_INTEGER(const ATTRIB_GEN_INTEGER&) = default;
  ENTITY_TYPE_MEMBERS(ATTRIB_GEN_INTEGER)
  int value() const { return m_value; }
  void set_value(int value);
  ATTRIB_GEN_NAME* duplicate(ENTITY* owner) const override;
  bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const override;

 protected:
  ~ATTRIB_GEN_INTEGER() override;

 private:
  int m_value = 0;
};

class ATTRIB_GEN_REAL : public ATTRIB_GEN_NAME {
 public:
  explicit ATTRIB_GEN_REAL(ENTITY* owner = nullptr, const char* name = "", double value = 0,
                           split_action split = SplitKeep, merge_action merge = MergeKeepKept,
                           trans_action trans = TransIgnore, copy_action copy = CopyKeep);
  ATTRIB_GEN_REAL(const ATTRIB_GEN_REAL&) = default;
  ENTITY_TYPE_MEMBERS(ATTRIB_GEN_REAL)
  double value() const { return m_value; }
  void set_value(double value);
  ATTRIB_GEN_NAME* duplicate(ENTITY* owner) const override;
  bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const override;

 protected:
  ~ATTRIB_GEN_REAL() override;

 private:
  double m_value = 0;
};

class ATTRIB_GEN_STRING : public ATTRIB_GEN_NAME {
 public:
  explicit ATTRIB_GEN_STRING(ENTITY* owner = nullptr, const char* name = "", const char* value = "",
                             split_action split = SplitKeep, merge_action merge = MergeKeepKept,
                             trans_action trans = TransIgnore, copy_action copy = CopyKeep);
  ATTRIB_GEN_STRING(const ATTRIB_GEN_STRING&) = default;
  ENTITY_TYPE_MEMBERS(ATTRIB_GEN_STRING)
  const std::string& value() const { return m_value; }
  void set_value(const char* value);
  ATTRIB_GEN_NAME* duplicate(ENTITY* owner) const override;
  bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const override;

 protected:
  ~ATTRIB_GEN_STRING() override;

 private:
  std::string m_value;
};

class ATTRIB_GEN_ENTITY : public ATTRIB_GEN_NAME {
 public:
  explicit ATTRIB_GEN_ENTITY(ENTITY* owner = nullptr, const char* name = "", ENTITY* value = nullptr,
                             split_action split = SplitKeep, merge_action merge = MergeKeepKept,
                             trans_action trans = TransIgnore, copy_action copy = CopyKeep);
  ATTRIB_GEN_ENTITY(const ATTRIB_GEN_ENTITY&) = default;
  ENTITY_TYPE_MEMBERS(ATTRIB_GEN_ENTITY)
  ENTITY* value() const { return m_value; }
  void set_value(ENTITY* value);
  ATTRIB_GEN_NAME* duplicate(ENTITY* owner) const override;
  void map_copied_value() override;
  void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY, bool dpcpy_skip = false) const override;
  void fix_common(ENTITY* array[], SCAN_TYPE reason);
  bool bulletin_no_change_vf(const ENTITY* other, bool identical_comparator) const override;

 protected:
  ~ATTRIB_GEN_ENTITY() override;

 private:
  ENTITY* m_value = nullptr;
};

// The first generic attribute of that name on the entity, or null.
ATTRIB_GEN_NAME* find_named_attrib(const ENTITY* entity, const char* name);
