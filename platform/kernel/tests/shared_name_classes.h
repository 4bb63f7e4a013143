#pragma once
// Test classes below the test family: CHAIN_FOUR ("chain_four", level 4), and SHARED_FIVE and
// SHARED_SIX, which share the save name "shared_name" at levels 5 and 6 (the second derives from
// the first), as two classes of a model may.

#include <string>

#include "platform/kernel/testing/test_entities.h"

ENTITY_TYPE_DECL(CHAIN_FOUR)
ENTITY_TYPE_DECL(SHARED_FIVE)
ENTITY_TYPE_DECL(SHARED_SIX)

class CHAIN_FOUR : public TEST_ENTITY_TEXT {
 public:
  CHAIN_FOUR() = default;
  explicit CHAIN_FOUR(int four) : m_four(four) {}
  CHAIN_FOUR(const CHAIN_FOUR&) = default;
  ENTITY_TYPE_MEMBERS(CHAIN_FOUR)
  int four() const { return m_four; }

 protected:
  ~CHAIN_FOUR() override = default;

 private:
  int m_four = 0;
};

class SHARED_FIVE : public CHAIN_FOUR {
 public:
  SHARED_FIVE() = default;
  SHARED_FIVE(int four, int five) : CHAIN_FOUR(four), m_five(five) {}
  SHARED_FIVE(const SHARED_FIVE&) = default;
  ENTITY_TYPE_MEMBERS(SHARED_FIVE)
  int five() const { return m_five; }

 protected:
  ~SHARED_FIVE() override = default;

 private:
  int m_five = 0;
};

class SHARED_SIX : public SHARED_FIVE {
 public:
  SHARED_SIX() = default;
  SHARED_SIX(int four, int five, std::string six) : SHARED_FIVE(four, five), m_six(std::move(six)) {}
  SHARED_SIX(const SHARED_SIX&) = default;
  ENTITY_TYPE_MEMBERS(SHARED_SIX)
  const std::string& six() const { return m_six; }

 protected:
  ~SHARED_SIX() override = default;

 private:
  std::string m_six;
};

bool register_shared_name_classes();
