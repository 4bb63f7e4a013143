#pragma once
// FileInterface: the kernel's save file. Entity save and restore code writes and reads typed
// values through it; marks are positions in the file that a reader can return to. The kernel keeps
// one current save file, which the free write_string / read_string (and the record functions of
// save/record_io.h) use.
//
// Reads raise the kernel's errors (sys_error) when the file ends inside a value or holds a value
// of another type; nothing is read past the end of a file.

#include <cstddef>
#include <cstdint>
#include <string>

// A position in a save file, as set_mark gives it.
using FilePosition = int32_t;

class FileInterface {
 public:
  FileInterface() = default;
  FileInterface(const FileInterface&) = default;
  FileInterface& operator=(const FileInterface&) = default;
  virtual ~FileInterface();

  virtual void write_char(char value) = 0;
  virtual void write_short(int16_t value) = 0;
  virtual void write_long(int32_t value) = 0;
  virtual void write_float(float value) = 0;
  virtual void write_double(double value) = 0;
  // length bytes of text (which may hold zero bytes).
  virtual void write_string(const char* text, size_t length) = 0;
  // A logical is written as one of two words, as the caller names them.
  virtual void write_logical(bool value, const char* falseWord, const char* trueWord) = 0;

  virtual char read_char() = 0;
  virtual int16_t read_short() = 0;
  virtual int32_t read_long() = 0;
  virtual float read_float() = 0;
  virtual double read_double() = 0;
  virtual std::string read_string() = 0;
  virtual bool read_logical(const char* falseWord, const char* trueWord) = 0;

  // The current position.
  virtual FilePosition set_mark() = 0;
  // Moves to a position that set_mark gave; returns the position reached.
  virtual FilePosition goto_mark(FilePosition mark) = 0;
  // The position of the end of the file, or -1 when the file cannot tell.
  virtual FilePosition end_mark();

  // The parts of entity records. An identifier and level names one class of a record's type
  // chain (a name of 1 to 64 characters without blanks, a level of 1 to 255); a pointer is an
  // index into the saved entities (-1 for none); a length is written in a fixed width, so that it
  // can be written again in place once known; the end of a record is a marker of its own.
  // Positions, vectors and transforms are their doubles, the transform's flags
  // (kTransformRotate...) after its 13 doubles: the matrix by rows, the translation, the scale.
  virtual void write_id_level(const char* name, int level) = 0;
  virtual void read_id_level(std::string& name, int& level) = 0;
  virtual void write_pointer(int32_t index) = 0;
  virtual int32_t read_pointer() = 0;
  virtual void write_length(uint32_t length) = 0;
  virtual uint32_t read_length() = 0;
  virtual void write_end_of_record() = 0;
  // Reads the end of a record; false when something else comes first.
  virtual bool read_end_of_record() = 0;
  virtual void write_position(const double xyz[3]) = 0;
  virtual void read_position(double xyz[3]) = 0;
  virtual void write_vector(const double xyz[3]) = 0;
  virtual void read_vector(double xyz[3]) = 0;
  virtual void write_transform(const double values[13], unsigned flags) = 0;
  virtual void read_transform(double values[13], unsigned& flags) = 0;
};

constexpr unsigned kTransformRotate = 1;
constexpr unsigned kTransformReflect = 2;
constexpr unsigned kTransformShear = 4;

// The current save file of the kernel (null when none); setting one gives back the previous one.
FileInterface* get_savres_file_interface();
FileInterface* set_savres_file_interface(FileInterface* file);

// One string to or from the current save file. read_string gives the string's length in bytes
// through length. Both raise SAVRES_NO_FILE when there is no current save file.
void write_string(const char* text);
void write_string(const std::string& text);
std::string read_string(int& length);
std::string read_string();
