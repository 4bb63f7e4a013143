#pragma once
// Helpers of the history tests: snapshots of what a stream holds, and random changes of test
// entities with pointers and attributes.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/core/generic_attrib.h"
#include "platform/kernel/history/history_api.h"
#include "platform/kernel/testing/test_entities.h"

namespace history_test {

// The live entities of the stream made since a serial, by id: their ids, then the dump of their
// contents. Equal for equal ids and contents.
inline std::string Snapshot(HISTORY_STREAM* stream, uint64_t since) {
  ENTITY_LIST live;
  stream->find_entities(4, live);
  ENTITY_LIST mine;
  std::string text = "ids";
  for (int i = 0; i < live.count(); ++i)
    if (entity_serial(live[i]) >= since) {
      mine.add(live[i]);
      text += ' ' + std::to_string(live[i]->tag());
    }
  return text + '\n' + kernel_test::dump_entities(mine);
}

// What a state records: its direction and, per board, the types of its bulletins.
inline std::string Summary(const DELTA_STATE* state) {
  std::string text = state->backward() ? "backward" : "forward";
  for (BULLETIN_BOARD* board = state->bb(); board; board = board->next()) {
    text += " [";
    for (BULLETIN* bulletin = board->bulletins(); bulletin; bulletin = bulletin->next())
      text += std::to_string(static_cast<int>(bulletin->type()));
    text += ']';
  }
  return text;
}

// Random changes of the test entities of a stream (and of the default stream, where new ones
// wait for their state to move) made since a serial: creation of the three test classes, changes
// of their fields and pointers, attributes added, changed and lost, entities lost (after the
// pointers to them are cleared), and changes that change nothing.
class Changer {
 public:
  Changer(uint32_t seed, HISTORY_STREAM* stream, uint64_t since) : m_random(seed), m_stream(stream), m_since(since) {}

  uint32_t Next(uint32_t below) { return static_cast<uint32_t>(m_random() % below); }

  std::vector<TEST_ENTITY*> Live() const {
    ENTITY_LIST live;
    m_stream->find_entities(4, live);
    if (HISTORY_STREAM* defaults = get_default_stream(); defaults != m_stream) defaults->find_entities(4, live);
    std::vector<TEST_ENTITY*> found;
    for (int i = 0; i < live.count(); ++i)
      if (entity_serial(live[i]) >= m_since && is_TEST_ENTITY(live[i])) found.push_back(static_cast<TEST_ENTITY*>(live[i]));
    return found;
  }

  void Change() {
    const std::vector<TEST_ENTITY*> live = Live();
    const uint32_t op = live.empty() ? 0 : Next(11);
    TEST_ENTITY* e = live.empty() ? nullptr : live[Next(static_cast<uint32_t>(live.size()))];
    TEST_ENTITY* other = live.empty() ? nullptr : live[Next(static_cast<uint32_t>(live.size()))];
    const int number = static_cast<int>(Next(1000));
    switch (op) {
      case 0:
      case 1:
        switch (Next(3)) {
          case 0: new TEST_ENTITY(number, other); break;
          case 1: new TEST_ENTITY_GEOM(number, number / 8.0, SPAposition(number, 1, 2), SPAvector(0, 0, 1)); break;
          default: new TEST_ENTITY_TEXT(number, "text " + std::to_string(number), number % 2, other); break;
        }
        break;
      case 2: e->set_number(number); break;
      case 3: e->set_link(Next(4) ? other : nullptr); break;
      case 4:
        if (is_TEST_ENTITY_GEOM(e))
          static_cast<TEST_ENTITY_GEOM*>(e)->set_real(number / 3.0);
        else
          e->set_number(number + 1);
        break;
      case 5:
        if (is_TEST_ENTITY_TEXT(e)) static_cast<TEST_ENTITY_TEXT*>(e)->set_second(other);
        break;
      case 6:
        if (Next(2))
          new TEST_ATTRIB(e, number);
        else
          new ATTRIB_GEN_INTEGER(e, "value", number);
        break;
      case 7:
        if (ATTRIB* attribute = e->attrib()) {
          for (uint32_t skip = Next(3); skip && attribute->next(); --skip) attribute = attribute->next();
          if (is_ATTRIB_GEN_INTEGER(attribute) && Next(2))
            static_cast<ATTRIB_GEN_INTEGER*>(attribute)->set_value(number);
          else
            attribute->lose();
        }
        break;
      case 8:
      case 9:
        if (Next(2)) {
          Lose(e, live);
          break;
        }
        [[fallthrough]];
      default: e->set_number(e->number()); break;  // changes nothing
    }
  }

  // Loses an entity once nothing points to it any more.
  static void Lose(TEST_ENTITY* e, const std::vector<TEST_ENTITY*>& live) {
    for (TEST_ENTITY* each : live) {
      if (each == e) continue;
      if (each->link() == e) each->set_link(nullptr);
      if (is_TEST_ENTITY_TEXT(each) && static_cast<TEST_ENTITY_TEXT*>(each)->second() == e)
        static_cast<TEST_ENTITY_TEXT*>(each)->set_second(nullptr);
    }
    e->lose();
  }

  // A bracket of a few changes.
  void Bracket(int changes, bool succeed = true) {
    api_bb_begin();
    for (int i = 0; i < changes; ++i) Change();
    api_bb_end(succeed ? outcome() : outcome(spaacis_api_errmod.message_code(0)));
  }

 private:
  std::mt19937 m_random;
  HISTORY_STREAM* m_stream;
  uint64_t m_since;
};

}  // namespace history_test
