#pragma once
// Restrictions that applications register by integer id in a process-wide register. What a
// restriction restricts is the deriving application's business.

#include <cstdint>
#include <map>

class CKorRestriction {
 public:
  CKorRestriction() = default;
  explicit CKorRestriction(bool set) : mbSet(set) {}
  CKorRestriction(const CKorRestriction&) = default;
  CKorRestriction& operator=(const CKorRestriction&) = default;
  virtual ~CKorRestriction() = default;

  // Supplied by the application that derives the restriction.
  virtual bool Check() const = 0;

  bool IsSet() const { return mbSet; }

 protected:
  bool mbSet = false;
};

// Constructing one registers (id, restriction); the register does not own the restrictions.
class CRestriction_Register {
 public:
  CRestriction_Register(int32_t id, CKorRestriction* restriction) { RegisterRestriction(id, restriction); }
  CRestriction_Register& operator=(const CRestriction_Register&) { return *this; }

  // The first restriction registered under an id stays.
  static void RegisterRestriction(int32_t id, CKorRestriction* restriction);
  // Null for an id never registered.
  static CKorRestriction* GetRestriction(int32_t id);
  // Made on first use, never freed; registration is expected at program start.
  static std::map<int32_t, CKorRestriction*>& GetRegMap();
};
