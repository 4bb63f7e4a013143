#pragma once
// Named methods of kernel classes: each class keeps a table of functions by method name and
// argument type (add_method); call_method looks a method up in the class's own table and then in
// its parent's. A call whose arguments are not of the method's argument type answers false.

#include <map>
#include <string>
#include <utility>

class ENTITY;

// The arguments of a named method; id names their type.
class METHOD_ARGS {
 public:
  virtual ~METHOD_ARGS();
  virtual const char* id() const = 0;
};

// A method: its name and the type name of its arguments.
class METHOD_ID {
 public:
  METHOD_ID(const char* name, const char* arg_type) : m_name(name ? name : ""), m_arg_type(arg_type ? arg_type : "") {}
  const std::string& name() const { return m_name; }
  const std::string& arg_type() const { return m_arg_type; }

 private:
  std::string m_name;
  std::string m_arg_type;
};

using MethodFunction = bool (*)(ENTITY* object, const METHOD_ARGS& args);

class METHOD_TABLE {
 public:
  // Adds or replaces a method; false for a null function.
  bool add(const METHOD_ID& id, MethodFunction function);
  // The function for a method of that name and argument type, or null.
  MethodFunction find(const METHOD_ID& id) const;

 private:
  std::map<std::pair<std::string, std::string>, MethodFunction> m_methods;
};

// Whether the arguments are of the method's argument type.
bool method_args_match(const METHOD_ID& id, const METHOD_ARGS& args);
