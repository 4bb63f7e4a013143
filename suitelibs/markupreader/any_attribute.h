#pragma once
// CAnyAttribute: the typed value of a document or block attribute. It holds a type code and the
// value's raw bytes (little-endian), so a value can be stored by (type, size, bytes) and made
// again from them with SetRawData. The type codes are stored in documents and index files and
// must never change.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/variant.h"

class CAnyAttribute {
 public:
  // Type codes. A code outside this list is kept as opaque bytes.
  enum EType : int32_t {
    eEmpty = 0,
    eString = 1,        // UTF-16LE code units, no terminator
    eShort = 2,         // 16-bit integer
    eInt = 3,           // 32-bit integer
    eDouble = 4,        // 64-bit IEEE
    eDate = 7,          // OLE date: days since 1899-12-30 as a 64-bit IEEE value
    eFloat = 64,        // unit-independent value, 32-bit IEEE
    eIntArray = 0x2003,     // 32-bit integers
    eDoubleArray = 0x2004,  // 64-bit IEEE values
  };

  CAnyAttribute() = default;
  CAnyAttribute(int32_t value);
  CAnyAttribute(float value);
  CAnyAttribute(double value);
  CAnyAttribute(const std::u16string& value);
  CAnyAttribute(const char16_t* value);  // null gives an empty value
  CAnyAttribute(const std::vector<int32_t>& values);
  CAnyAttribute(const std::vector<double>& values);

  CAnyAttribute(const CAnyAttribute&) = default;
  CAnyAttribute(CAnyAttribute&&) noexcept = default;
  CAnyAttribute& operator=(const CAnyAttribute&) = default;
  CAnyAttribute& operator=(CAnyAttribute&&) noexcept = default;

  // Equal when type and bytes are equal.
  bool operator==(const CAnyAttribute& other) const;
  bool operator!=(const CAnyAttribute& other) const { return !(*this == other); }

  int32_t Type() const { return m_type; }
  uint32_t ByteSize() const { return static_cast<uint32_t>(m_bytes.size()); }
  const uint8_t* Data() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  bool isEmpty() const { return m_type == eEmpty; }
  void Clear();

  void SetData(int32_t value);
  void SetData(int16_t value);
  void SetData(float value);
  void SetData(double value);
  void SetData(const std::u16string& value);
  void SetData(const std::vector<int32_t>& values);
  void SetData(const std::vector<double>& values);
  void SetDate(double oleDate);
  // The value from its stored form. A size that does not suit a known type (a string of odd size,
  // an integer of other than its width, ...) is refused: false and the value is left as it was.
  // Type eEmpty takes size 0 only.
  bool SetRawData(const void* data, int32_t type, uint32_t size);

  // Conversions. Integers, reals and dates convert into each other (reals to integers only when
  // in range, toward zero); a string converts when all of it reads as the number. An empty value,
  // an array or a failed conversion gives false and leaves out as it was.
  bool Extract(int32_t& out) const;
  bool Extract(double& out) const;
  // The text form: strings unchanged, integers in decimal, reals in their shortest form that
  // reads back to the same value (with a decimal point), dates as their day number, arrays as
  // their elements separated by ",". forDisplay shows a date as "YYYY-MM-DD hh:mm:ss" instead.
  // An empty value gives an empty text and false.
  bool Extract(std::u16string& out, bool forDisplay = false) const;
  // VT_EMPTY, VT_BSTR, VT_I2, VT_I4, VT_R8, VT_DATE, VT_R4, or a one-dimensional SAFEARRAY of VT_I4
  // or VT_R8. out is cleared first; the caller clears the result. Opaque types give false.
  bool Extract(VARIANT& out) const;
  bool Extract(std::vector<int32_t>& out) const;
  bool Extract(std::vector<double>& out) const;

 private:
  int32_t m_type = eEmpty;
  std::vector<uint8_t> m_bytes;
};
