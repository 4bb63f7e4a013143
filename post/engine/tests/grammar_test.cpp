#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "post/engine/language/grammar.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/parse_tree.h"
#include "post/engine/language/variables.h"
#include "post/engine/run/execution.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

using kvotest::errors;
using kvotest::warnings;

// Declarations that the statement cases below build on.
const char* const kDeclarations =
    "FORMAT (REAL) A B C D E;\n"
    "FORMAT (COORDINATES) X;\n"
    "FORMAT (CHARACTER) S T;\n"
    "FORMAT (REAL) ARR[3];\n"
    "FORMAT (CHARACTER) SARR[2];\n"
    "MODAL A S;\n";

class Grammar : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    set_post_dir((root.string() + "/").c_str());
  }
  // Loads a post for compiling from its text: 1 or 0.
  int32_t load(const std::string& text) {
    errors().clear();
    warnings().clear();
    write("t.ex2", text);
    return load_post("t", true);
  }
  // The STARTUP statements of the declarations above followed by the body; null on failure.
  post_statement* startup(const std::string& body) {
    if (!load(std::string(kDeclarations) + "STARTUP:\n" + body)) return nullptr;
    return engine().current_post->block_slots[BLOCK_STARTUP]->statements;
  }
  // The message of the first printed error, as "line|message".
  std::string first_error() const {
    if (errors().empty()) return "";
    const std::string& e = errors()[0];  // E|line|text|message
    size_t first = e.find('|');
    size_t second = e.find('|', first + 1);
    return e.substr(first + 1, second - first - 1) + "|" + e.substr(e.rfind('|') + 1);
  }
};

// An expression in prefix form: (op left right), (- operand), a function with its arguments.
std::string tree(const expression_node* node) {
  if (!node) return "null";
  char number[64];
  switch (node->kind) {
    case -2: return std::to_string(node->integer_value);
    case -1:
      if (node->value_type == 1) return std::string("\"") + node->text + "\"";
      std::snprintf(number, sizeof number, "%g", node->number);
      return number;
    case -3: {
      std::string name = get_name(node->variable);
      return node->first_child ? name + "[" + tree(node->first_child) + "]" : name;
    }
    case -4: return "(neg " + tree(node->first_child) + ")";
    default: {
      std::string out = std::string("(") + keyword_text(node->kind);
      for (const expression_node* child = node->first_child; child; child = child->next_sibling)
        out += " " + tree(child);
      return out + ")";
    }
  }
}

TEST_F(Grammar, PrecedenceAndTyping) {
  struct Case {
    std::string statement;
    std::string tree;
    int32_t value_type;
  } cases[] = {
      {"A = 2**3**2;", "(** (** 2 3) 2)", 0},
      {"A = -X**2;", "(** (neg X) 2)", 0},
      {"A = B - C - D;", "(- (- B C) D)", 0},
      {"A = B + C * D / E _MOD_ 2;", "(+ B (_MOD_ (/ (* C D) E) 2))", 0},
      {"A = B * -C;", "(* B (neg C))", 0},
      {"A = (B + C) * D;", "(* (+ B C) D)", 0},
      {"A = ARR[B + 1] + PI;", "(+ ARR[(+ B 1)] 3.14159)", 0},
      {"ARR[1.5] = 0;", "0", 0},  // a target's index only has to be numeric
      {"S = S + \"x\" + T;", "(+ (+ S \"x\") T)", 1},
      {"IF (A < B && C == D || E >= 1 _AN_ S != T) END_IF;",
       "(|| (&& (< A B) (== C D)) (&& (>= E 1) (!= S T)))", 2},
      {"IF (A _LT_ B _OR_ S _GT_ T) END_IF;", "(|| (< A B) (> S T))", 2},
      {"IF_SET (A) END_IF;", "(VAR_SET A)", 2},
      {"IF (VAR_NOTSET(ARR[2])) END_IF;", "(VAR_NOTSET ARR[2])", 2},
      {"A = ATAN2(B, C) + SQRT(ABS_(D)) + INT_(1.5) + FRAC_DIGITS(X);",
       "(+ (+ (+ (ATAN2 B C) (SQRT (ABS_ D))) (INT_ 1.5)) (FRAC_DIGITS X))", 0},
      {"S = STR_LEFT(STR_UPPER(S), STR_SEARCH(S, \",\")) + STR_FORMAT(FIRST_TOOL(TOOL_NUM));",
       "(+ (STR_LEFT (STR_UPPER S) (STR_SEARCH S \",\")) (STR_FORMAT (FIRST_TOOL TOOL_NUM)))", 1},
      {"S = NEXT_TOOL(TOOL_NAME);", "(NEXT_TOOL TOOL_NAME)", 1},
      {"A = STR_LEN(S) + STR_NUM(\"2\") + LOAD_FILE(\"f\") + TRUE_;",
       "(+ (+ (+ (STR_LEN S) (STR_NUM \"2\")) (LOAD_FILE \"f\")) 1)", 0},
  };
  for (const Case& c : cases) {
    post_statement* statement = startup(c.statement);
    ASSERT_NE(statement, nullptr) << c.statement << ": " << first_error();
    const expression_node* node = statement->expression;
    EXPECT_EQ(tree(node), c.tree) << c.statement;
    EXPECT_EQ(node->value_type, c.value_type) << c.statement;
  }
}

TEST_F(Grammar, ResultTypes) {
  struct Case {
    int32_t left, op, right, result;
  } cases[] = {
      {0, KW_PLUS, 0, 0},  {1, KW_PLUS, 1, 1},  {0, KW_PLUS, 1, 3}, {1, KW_MINUS, 1, 3}, {0, KW_POWER, 0, 0},
      {1, KW_LT, 1, 2},    {0, KW_LT, 1, 3},    {0, KW_EQ, 1, 2},   {2, KW_EQ, 2, 3},    {2, KW_AND, 2, 2},
      {0, KW_OR, 2, 3},    {3, KW_PLUS, 0, 3},  {0, KW_MOD, 0, 0},  {1, KW_NE, 0, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(result_type(c.left, c.op, c.right), c.result) << c.left << " " << c.op << " " << c.right;
}

// Warnings do not stop the parse; each names its message number.
TEST_F(Grammar, Warnings) {
  struct Case {
    std::string statement;
    std::string warning;  // empty: none
  } cases[] = {
      {"A = S;", "msg 1189"},
      {"S = 1;", "msg 1189"},
      {"A = B;", ""},
      {"IF (A == S) END_IF;", "msg 1187"},
      {"IF (A == X) END_IF;", "msg 1186"},
      {"IF (A == B) END_IF;", ""},
      {"IF (X == 1.5) END_IF;", ""},
      {"IF (VAR_SET(B)) END_IF;", "msg 1184"},
      {"IF (VAR_SET(A)) END_IF;", ""},
      {"IF_SET (B) END_IF;", "msg 1185"},
      {"IF_SET (S) END_IF;", ""},
  };
  for (const Case& c : cases) {
    ASSERT_NE(startup(c.statement), nullptr) << c.statement << ": " << first_error();
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings().empty()) << c.statement;
    } else {
      ASSERT_EQ(warnings().size(), 1u) << c.statement;
      EXPECT_EQ(warnings()[0], "W|8|" + c.statement + "|" + c.warning);
    }
  }
}

// What each kind of statement keeps in its record.
TEST_F(Grammar, StatementRecords) {
  post_statement* s = startup(
      "ARR[X] = 0;\n"
      "SET_ON A ARR ARR[1];\n"
      "IF (A > 1)\n  B = 1;\nELSE\n  B = 2;\n  C = 3;\nEND_IF;\n"
      "REPEAT\n  A = A + 1;\nUNTIL (A > 9);\n"
      "STR_SPLIT S \",\" T SARR[1] SARR[2];\n"
      "KVO_STOP \"tool missing\";\n"
      "OUTPUT_REDIRECT \"b\";\n"
      "MOVE_MANUAL 1 2 3 A (-B);\n"
      "SIM_COMMENT S;\n"
      "KVO_STOP;\n");
  ASSERT_NE(s, nullptr) << first_error();
  EXPECT_EQ(s->code, KW_ASSIGN);
  EXPECT_EQ(s->line, 8);
  EXPECT_STREQ(get_name(s->variable), "ARR");
  EXPECT_EQ(tree(s->index), "X");

  s = s->next;
  EXPECT_EQ(s->code, KW_SET_ON);
  EXPECT_EQ(tree(s->expression), "A");
  EXPECT_EQ(tree(s->expression->next_sibling), "ARR");
  EXPECT_EQ(tree(s->expression->next_sibling->next_sibling), "ARR[1]");

  s = s->next;
  EXPECT_EQ(s->code, KW_IF);
  EXPECT_EQ(s->line, 10);
  ASSERT_NE(s->then_list, nullptr);
  EXPECT_EQ(s->then_list->line, 11);
  EXPECT_EQ(s->then_list->next, nullptr);
  ASSERT_NE(s->else_list, nullptr);
  ASSERT_NE(s->else_list->next, nullptr);
  EXPECT_EQ(s->else_list->next->line, 14);

  s = s->next;
  EXPECT_EQ(s->code, KW_REPEAT);
  EXPECT_EQ(tree(s->then_list->expression), "(+ A 1)");
  EXPECT_EQ(tree(s->expression), "(> A 9)");

  s = s->next;
  EXPECT_EQ(s->code, KW_STR_SPLIT);
  std::vector<std::string> operands;
  for (const expression_node* n = s->expression; n; n = n->next_sibling) operands.push_back(tree(n));
  EXPECT_EQ(operands, (std::vector<std::string>{"S", "\",\"", "T", "SARR[1]", "SARR[2]"}));

  s = s->next;
  EXPECT_EQ(s->code, KW_KVO_STOP);
  EXPECT_EQ(tree(s->expression), "\"tool missing\"");
  s = s->next;
  EXPECT_EQ(s->code, KW_OUTPUT_REDIRECT);
  EXPECT_EQ(tree(s->expression), "\"b\"");
  s = s->next;
  EXPECT_EQ(s->code, KW_MOVE_MANUAL);
  operands.clear();
  for (const expression_node* n = s->expression; n; n = n->next_sibling) operands.push_back(tree(n));
  EXPECT_EQ(operands, (std::vector<std::string>{"1", "2", "3", "A", "(neg B)"}));
  s = s->next;
  EXPECT_EQ(s->code, KW_SIM_COMMENT);
  EXPECT_EQ(tree(s->expression), "S");
  s = s->next;
  EXPECT_EQ(s->code, KW_KVO_STOP);
  EXPECT_EQ(s->expression, nullptr);
  EXPECT_EQ(s->next, nullptr);
}

TEST_F(Grammar, OutputLists) {
  ASSERT_EQ(load(std::string(kDeclarations) +
                 "NEW_LINE_IS #;\n  OUTPUT \\J \"N\" SEQ_NUM;\n"
                 "STARTUP:\n  OUTPUT # \"G1\" TAB_ A ARR[2] \\13 S[1]\n  \"more\";\n  PRINT3 \"x\";\n"),
            1)
      << first_error();
  post_context* context = engine().current_post;
  EXPECT_EQ(context->new_line_char, '#');
  ASSERT_NE(context->new_line_block, nullptr);
  EXPECT_STREQ(context->new_line_block->name, "new-line-is");
  EXPECT_EQ(context->new_line_block->statements->output->kind, OUTPUT_CONTROL);
  EXPECT_EQ(context->new_line_block->statements->output->character, 10);

  post_statement* s = context->block_slots[BLOCK_STARTUP]->statements;
  EXPECT_EQ(s->code, KW_OUTPUT);
  std::vector<std::string> items;
  for (const output_item* item = s->output; item; item = item->next) {
    switch (item->kind) {
      case OUTPUT_NEW_LINE: items.push_back("NL"); break;
      case OUTPUT_CONTROL: items.push_back("C" + std::to_string(item->character)); break;
      case OUTPUT_TEXT: items.push_back(item->text); break;
      case OUTPUT_VARIABLE:
        items.push_back(std::string(get_name(item->variable)) + (item->index ? "[" + tree(item->index) + "]" : ""));
        break;
      case OUTPUT_TAB: items.push_back("TAB"); break;
    }
  }
  // An index on a plain variable is kept (the run ignores it); an item list may go on over lines.
  EXPECT_EQ(items, (std::vector<std::string>{"NL", "G1", "TAB", "A", "ARR[2]", "C13", "S[1]", "more"}));
  EXPECT_EQ(s->next->code, KW_PRINT3);
}

TEST_F(Grammar, BlocksAndQualifiers) {
  ASSERT_EQ(load("LINEAR MOTION: fast:\n  OUTPUT \"G0\";\n"
                 "linear motion:\n  OUTPUT \"G1\";\n"
                 "SET UCS: front:\n  OUTPUT \"1\";\n"
                 "SET UCS: FRONT:\n  OUTPUT \"2\";\n"
                 "MACHINE CONTROL: clamp:\n"
                 "POST SCRIPT:\n  SYSTEM_CALL \"zip \" POST_NAME;\n  IF (1 == 1)\n    SYSTEM_CALL \"x\";\n  END_IF;\n"
                 "POST SCRIPT: stopped:\n  KVO_STOP \"end\";\n"
                 "CYCLE: specialoff:\n"),
            1)
      << first_error();
  post_context* context = engine().current_post;
  post_section* fast = context->block_slots[31];
  ASSERT_NE(fast, nullptr);
  EXPECT_EQ(fast->block_code, BLOCK_LINEAR_MOTION);
  EXPECT_EQ(fast->qualifier_index, 3);
  EXPECT_STREQ(fast->name, "LINEARMOTION");
  EXPECT_STREQ(fast->qualifier, "fast");
  EXPECT_NE(context->block_slots[BLOCK_LINEAR_MOTION], nullptr);
  EXPECT_NE(context->block_slots[BLOCK_POST_SCRIPT + 1], nullptr);
  ASSERT_NE(context->block_slots[17], nullptr);  // CYCLE specialoff, an empty block
  EXPECT_EQ(context->block_slots[17]->statements, nullptr);

  // Free-qualifier blocks: the latest first, repeated qualifiers allowed.
  std::vector<std::string> qualified;
  for (const post_section* block = context->qualified_blocks; block; block = block->next)
    qualified.push_back(std::to_string(block->block_code) + ":" + block->qualifier);
  EXPECT_EQ(qualified, (std::vector<std::string>{"63:clamp", "62:FRONT", "62:front"}));
}

TEST_F(Grammar, Procedures) {
  ASSERT_EQ(load("FORMAT (REAL) X;\n"
                 "KVO_PROCDEF FIRST;\n  X = 1;\n"
                 "KVO_PROCDEF MOVEIT;\nKVO_PROCPARAM (COORDINATES) X Y;\nKVO_PROCPARAM (CHARACTER) NOTE;\n"
                 "  X = Y + 1;\n  KVO_CALLPROC FIRST ();\n"
                 "STARTUP:\n  KVO_CALLPROC moveit (X * 2, 3, \"a\" + \"b\");\n  X = 2;\n"),
            1)
      << first_error();
  post_context* context = engine().current_post;
  post_section* first = find_procedure("first");
  post_section* moveit = find_procedure("MOVEIT");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(moveit, nullptr);
  EXPECT_EQ(context->procedures, first);
  EXPECT_EQ(first->next, moveit);
  EXPECT_TRUE(moveit->procedure);
  EXPECT_EQ(first->parameters, nullptr);

  std::vector<std::string> parameters;
  for (const procedure_param* p = moveit->parameters; p; p = p->next)
    parameters.push_back(std::string(get_name(p->number)) + ":" + std::to_string(p->format_type) + (p->text ? "T" : "N"));
  EXPECT_EQ(parameters, (std::vector<std::string>{"MOVEIT.X:1N", "MOVEIT.Y:1N", "MOVEIT.NOTE:0T"}));

  // Inside the body a name is first the procedure's own; outside it is the post's.
  EXPECT_STREQ(get_name(moveit->statements->variable), "MOVEIT.X");
  EXPECT_EQ(tree(moveit->statements->expression), "(+ MOVEIT.Y 1)");
  EXPECT_EQ(moveit->statements->next->procedure, first);
  post_statement* call = context->block_slots[BLOCK_STARTUP]->statements;
  EXPECT_EQ(call->procedure, moveit);
  EXPECT_EQ(tree(call->expression), "(* X 2)");
  EXPECT_EQ(tree(call->expression->next_sibling->next_sibling), "(+ \"a\" \"b\")");
  EXPECT_STREQ(get_name(call->next->variable), "X");
}

TEST_F(Grammar, InitFileLinesFailOneByOne) {
  write("t_init.txt",
        "A = 5;\n"
        "OUTPUT \"x\";\n"
        "B = 6\n"
        "C = 7;\n"
        "UNKNOWN = 1;\n"
        "D = 8;\n");
  ASSERT_EQ(load("FORMAT (REAL) A B C D;\nINIT_FILE \"*_init.txt\";\n"), 1) << first_error();
  post_section* init = engine().current_post->init_files;
  ASSERT_NE(init, nullptr);
  EXPECT_STREQ(init->name, "t_init.txt");
  std::vector<std::string> assigned;
  for (const post_statement* s = init->statements; s; s = s->next)
    assigned.push_back(std::string(get_name(s->variable)) + "@" + std::to_string(s->line));
  // The missing ';' is found on the next line, which is then parsed, not skipped.
  EXPECT_EQ(assigned, (std::vector<std::string>{"A@1", "C@4", "D@6"}));
  std::vector<std::string> expected = {
      "E|2|OUTPUT \"x\";|msg 1191",
      "E|3|B = 6|missing ';'",
      "E|3|B = 6|msg 1191",
      "E|5|UNKNOWN = 1;|msg 1183",
      "E|5|UNKNOWN = 1;|msg 1191",
  };
  EXPECT_EQ(errors(), expected);

  // A missing init file is reported and the post still loads.
  errors().clear();
  ASSERT_EQ(load("INIT_FILE \"none.txt\";\n"), 1);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("none.txt\" not found"), std::string::npos);
  EXPECT_EQ(engine().current_post->init_files, nullptr);
}

// One tiny post per front-end message: its first error's line and message.
TEST_F(Grammar, NegativeCorpus) {
  std::string many_interactions;
  for (int i = 0; i <= 50; ++i)
    many_interactions += "INTERACTION (REAL) \"v\" V" + std::to_string(i) + " = 1;\n";
  struct Case {
    std::string post;
    std::string error;  // line|message
  } cases[] = {
      // Declarations.
      {"FORMAT (REAL) A\nFORMAT (REAL) B;\n", "1|missing ';'"},
      {"A = 1;\n", "1|declaration command expected"},
      {"FORMAT (REAL) A 5;\n", "1|syntax error in variable list"},
      {"FORMAT (REAL) B[1];\n", "1|illegal array reference"},
      {"MODAL X_CURPOS[2];\n", "1|illegal array reference"},
      {"FORMAT (REAL) B[3;\n", "1|missing ']'"},
      {"MODAL NOPE;\n", "1|msg 1183"},
      {"FORMAT REAL A;\n", "1|missing '('"},
      {"FORMAT (BOOLEAN_) A;\n", "1|illegal format"},
      {"FORMAT (REAL A;\n", "1|missing ')'"},
      {"FORMAT (REAL);\n", "1|invalid variable list"},
      {"FORMAT (REAL) XA[3];\nFORMAT (REAL) XA[3];\n", "2|illegal array reference - array already defined"},
      {"FORMAT (REAL) A A;\n", "1|variable already defined"},
      {"INTERACTION (REAL) V = 1;\n", "1|missing prompt string"},
      {"INTERACTION (MULTI_CHOICE) \"/a/b\" V = 1;\n", "1|prompt expected before the first choice"},
      {"INTERACTION (MULTI_CHOICE) \"Mode\" V = 1;\n", "1|at least one choice expected"},
      {"INTERACTION (REAL) \"v\" = 1;\n", "1|missing variable name"},
      {"INTERACTION (REAL) \"v\" V[2] = 1;\n", "1|array not allowed"},
      {"FORMAT (REAL) V;\nINTERACTION (REAL) \"v\" V = 1;\n", "2|variable already exists"},
      {"INTERACTION (REAL) \"v\" PART_NAME;\n", "1|system variable format mismatch"},
      {"INTERACTION (REAL) \"v\" V 1;\n", "1|missing '='"},
      {"INTERACTION (FEED) \"v\" MCH_FEED = 1;\n", "1|SYSTEM variables are initialized in the DF2 file only"},
      {"INTERACTION (MULTI_CHOICE) \"Mode/Fast/Slow\" M = 3;\n", "1|illegal initial value"},
      {"INTERACTION (CHARACTER) \"v\" V = 1;\n", "1|illegal initial value"},
      {"INTERACTION (BOOLEAN_) \"v\" V = 2;\n", "1|illegal initial value"},
      {many_interactions, "51|too many interaction variables"},
      {"FORMAT (REAL) A[2] B;\nIDENTICAL A B;\n", "2|array not allowed in IDENTICAL command"},
      {"FORMAT (REAL) A;\nFORMAT (CHARACTER) B;\nIDENTICAL A B;\n", "3|variables type mismatch"},
      {"FORMAT (REAL) A;\nIDENTICAL A;\n", "2|at least 2 variables required"},
      {"SET_TABS 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21;\n", "1|too many TAB positions"},
      {"SET_TABS 10 20 15;\n", "1|TAB positions must be in increasing order"},
      {"SET_TABS 0;\n", "1|TAB positions must be in increasing order"},
      {"SET_TABS 10 20.5;\n", "1|TAB positions must be integer numbers"},
      {"SET_TABS 10 X;\n", "1|syntax error"},
      {"KVO_TITLE mill;\n", "1|title string expected"},
      {"CONNECTION_SCENARIO short MOVE_SAFE (\"Z\");\n", "1|missing scenario name"},
      {"CONNECTION_SCENARIO \"s\";\n", "1|invalid scenario action list"},
      {"CONNECTION_SCENARIO \"s\" MOVE_UP_VAR;\n", "1|illegal scenario action"},
      {"CONNECTION_SCENARIO \"s\" MOVE_SAFE \"Z\";\n", "1|missing left parenthesis"},
      {"CONNECTION_SCENARIO \"s\" MOVE_SAFE (\"Z\", \"X\");\n", "1|missing right parenthesis"},
      {"CONNECTION_SCENARIO \"s\" MOVE_UP (1, \"Z\");\n", "1|missing action argument"},
      {"CONNECTION_SCENARIO \"s\" MOVE_UP (\"Z\", 1, 1);\n", "1|invalid action argument"},
      {"INIT_FILE setup;\n", "1|file name expected"},
      // Sections.
      {"NEW_LINE_IS $;\nNEW_LINE_IS #;\n", "2|multiple new-line-is statements"},
      {"NEW_LINE_IS \"$\";\n", "1|missing new-line-is character"},
      {"NEW_LINE_IS $\nSTARTUP:\n", "1|missing ';'"},
      {"STARTUP:\n  OUTPUT \"x\";\nEND_IF;\n", "2|syntax error"},
      {"LINEAR MOTION: slow:\n", "1|illegal qualifier name"},
      {"WARP DRIVE:\n", "1|illegal block name"},
      {"COOLANT:\n", "1|illegal block name"},
      {"LINEAR MOTION: fast:\nLINEARMOTION: FAST:\n", "2|block re-defined"},
      {"KVO_PROCDEF;\n", "1|missing procedure name"},
      {"KVO_PROCDEF P;\n  OUTPUT \"x\";\nKVO_PROCDEF p;\n", "3|procedure redefined"},
      {"KVO_PROCDEF P\n  OUTPUT \"x\";\n", "1|missing ';'"},
      {"KVO_PROCDEF P;\nKVO_PROCPARAM REAL X;\n", "2|missing '('"},
      {"KVO_PROCDEF P;\nKVO_PROCPARAM (MULTI_CHOICE) X;\n", "2|illegal format"},
      {"KVO_PROCDEF P;\nKVO_PROCPARAM (REAL X;\n", "2|missing ')'"},
      {"KVO_PROCDEF P;\nKVO_PROCPARAM (REAL) X X;\n", "2|variable already defined"},
      {"KVO_PROCDEF P;\nKVO_PROCPARAM (REAL) X 5;\n", "2|syntax error"},
      {"KVO_PROCDEF P;\nKVO_PROCPARAM (REAL) X\n  OUTPUT \"x\";\n", "2|missing ';'"},
      {"KVO_PROCDEF P;\nSTARTUP:\n", "1|missing procedure body"},
      // Statements.
      {"STARTUP:\n  MODAL A;\n", "2|MODAL declaration statement in execution block"},
      {"STARTUP:\n  SET_TABS 1;\n", "2|SET_TABS declaration statement in execution block"},
      {"STARTUP:\n  FORMAT (REAL) A;\n", "2|FORMAT not allowed in execution block"},
      {"STARTUP:\n  INTERACTION (REAL) \"v\" V = 1;\n", "2|INTERACTION not allowed in execution block"},
      {"STARTUP:\n  KVO_TITLE \"x\";\n", "2|Syntax Error"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = 1\n  A = 2;\n", "3|missing ';'"},
      {"STARTUP:\n  NOPE = 1;\n", "2|msg 1183"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A[1] = 1;\n", "3|illegal array reference"},
      {"FORMAT (REAL) A[2];\nSTARTUP:\n  A[1 = 1;\n", "3|missing ']'"},
      {"FORMAT (REAL) A[2];\nSTARTUP:\n  A = 1;\n", "3|missing array reference"},
      {"FORMAT (REAL) A[2] B;\nSTARTUP:\n  B = A + 1;\n", "3|missing array reference"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A 1;\n", "3|missing '='"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = A > 1;\n", "3|illegal assignment statemnet"},
      {"STARTUP:\n  SET_ON;\n", "2|syntax error"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  IF A > 1)\n  END_IF;\n", "3|missing '('"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  IF (A)\n  END_IF;\n", "3|Boolean expression expected"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  IF_SET (A + 1)\n  END_IF;\n", "3|Single variable name expected"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  IF (A > 1\n  END_IF;\n", "3|missing ')'"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  IF (A > 1)\n    A = 1;\nBEGINNING OF TAPE:\n", "4|missing END_IF"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  REPEAT\n    A = A + 1;\n  END_IF;\n", "4|missing UNTIL"},
      {"POST SCRIPT:\n  OUTPUT \"x\";\n", "2|Output command not allowed in POST SCRIPT block"},
      {"STARTUP:\n  SYSTEM_CALL \"dir\";\n", "2|SYSTEM_CALL not allowed in regular block"},
      {"STARTUP:\n  STR_SPLIT 1 \",\" PART_NAME POST_NAME;\n", "2|string expected"},
      {"STARTUP:\n  STR_SPLIT PART_NAME 1 PART_NAME POST_NAME;\n", "2|delimiter string expected"},
      {"STARTUP:\n  STR_SPLIT PART_NAME \",\" POST_NAME;\n", "2|too few parameters"},
      {"STARTUP:\n  STR_SPLIT PART_NAME \",\" POST_NAME 5;\n", "2|variable expected"},
      {"STARTUP:\n  STR_SPLIT PART_NAME \",\" POST_NAME TOOL_NUM;\n", "2|string variable expected"},
      {"FORMAT (CHARACTER) S[2];\nSTARTUP:\n  STR_SPLIT PART_NAME \",\" POST_NAME S;\n", "3|missing array reference"},
      {"STARTUP:\n  STR_SPLIT;\n", "2|syntax error"},
      {"POST SCRIPT:\n  OUTPUT_CLOSE;\n", "2|Command not allowed in POST SCRIPT block"},
      {"KVO_PROCDEF P;\n  OUTPUT \"x\";\nPOST SCRIPT:\n  KVO_CALLPROC P ();\n", "4|Command not allowed in POST SCRIPT block"},
      {"STARTUP:\n  KVO_STOP 12;\n", "2|string expected"},
      {"STARTUP:\n  OUTPUT_REDIRECT B;\n", "2|string constant expected"},
      {"STARTUP:\n  OUTPUT_REDIRECT \"ab\";\n", "2|One letter expected"},
      {"STARTUP:\n  OUTPUT_REDIRECT \"\";\n", "2|One letter expected"},
      {"STARTUP:\n  OUTPUT_REDIRECT \"1\";\n", "2|One letter expected"},
      {"STARTUP:\n  OUTPUT_REDIRECT \"s\";\n", "2|'S' is reserved to subroutines"},
      {"STARTUP:\n  DEFINE_MACHINE 1 \"2\" 3;\n", "2|non-numeric argument"},
      {"STARTUP:\n  SET_OUTPUT_UCS 1;\n", "2|missing or illegal arguments"},
      {"STARTUP:\n  CALC_WORKPLANE_UCS 1, 2, 3;\n", "2|missing or illegal arguments"},
      {"STARTUP:\n  SIM_COMMENT 5;\n", "2|string expected"},
      {"STARTUP:\n  ELSEWHERE;\n", "2|msg 1183"},
      {"STARTUP:\n  5;\n", "2|Syntax Error"},
      {"STARTUP:\n  OUTPUT \"x\" 5;\n", "2|syntax error in output list"},
      {"NEW_LINE_IS $;\nSTARTUP:\n  OUTPUT # \"x\";\n", "3|illegal character"},
      {"STARTUP:\n  OUTPUT $ \"x\";\n", "2|no new-line character defined"},
      {"FORMAT (REAL) A[2];\nSTARTUP:\n  OUTPUT A;\n", "3|missing array reference"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  OUTPUT A[\"1\"];\n", "3|illegal array reference"},
      {"STARTUP:\n  KVO_CALLPROC (1);\n", "2|missing procedure name"},
      {"STARTUP:\n  KVO_CALLPROC LATER ();\nKVO_PROCDEF LATER;\n  OUTPUT \"x\";\n", "2|undefined procedure"},
      {"KVO_PROCDEF P;\n  OUTPUT \"x\";\nSTARTUP:\n  KVO_CALLPROC P;\n", "4|missing '('"},
      {"KVO_PROCDEF P;\nKVO_PROCPARAM (REAL) X;\n  OUTPUT \"x\";\nSTARTUP:\n  KVO_CALLPROC P (\"a\");\n",
       "5|parameter type mismatch"},
      {"KVO_PROCDEF P;\nKVO_PROCPARAM (REAL) X Y;\n  OUTPUT \"x\";\nSTARTUP:\n  KVO_CALLPROC P (1 2);\n",
       "5|missing ','"},
      {"KVO_PROCDEF P;\n  OUTPUT \"x\";\nSTARTUP:\n  KVO_CALLPROC P (1);\n", "4|no parameters expected"},
      {"KVO_PROCDEF P;\nKVO_PROCPARAM (REAL) X;\n  OUTPUT \"x\";\nSTARTUP:\n  KVO_CALLPROC P (1, 2);\n",
       "5|error in parameter list"},
      // Expressions.
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = -\"x\";\n", "3|non-numeric expression"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = - -A;\n", "3|syntax error"},
      {"FORMAT (REAL) A B[2];\nSTARTUP:\n  A = B[1.5];\n", "3|illegal expression"},
      {"FORMAT (REAL) A B[2];\nSTARTUP:\n  A = B[PI];\n", "3|illegal expression"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = A[1];\n", "3|illegal array reference"},
      {"FORMAT (REAL) A B[2];\nSTARTUP:\n  A = B[1;\n", "3|missing ']'"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = (A + 1;\n", "3|missing ')'"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = A + \"x\";\n", "3|syntax error"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = A + ;\n", "3|syntax error"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = SIN A;\n", "3|missing '('"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = SIN();\n", "3|missing parameter"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = SIN(A;\n", "3|missing ')'"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = ATAN2(A A);\n", "3|missing ','"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = STR_LEN(A);\n", "3|function argument type mismatch"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = FRAC_DIGITS(PART_NAME);\n", "3|function argument type mismatch"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = FORMATTED_NUM(A + 1);\n", "3|variable name expected"},
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = FIRST_TOOL(A);\n", "3|TOOL variable name expected"},
      // A lexical error is the first error.
      {"FORMAT (REAL) A;\nSTARTUP:\n  A = 1;\n  A = \"open;\n", "4|non terminated string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.post), 0) << c.post;
    EXPECT_EQ(engine().current_post, nullptr);
    EXPECT_EQ(errors().size(), 1u) << c.post;
    EXPECT_EQ(first_error(), c.error) << c.post;
  }
}

// The sample posts and the language tour compile without a warning.
TEST_F(Grammar, CorpusCompiles) {
  std::vector<std::filesystem::path> sources = {std::filesystem::path(KOR_TEST_SOURCE_DIR) / "data" / "LANGUAGE.ex2"};
  for (const auto& entry : std::filesystem::directory_iterator(KVO_EXAMPLE_POSTS))
    if (entry.path().extension() == ".ex2") sources.push_back(entry.path());
  ASSERT_GE(sources.size(), 3u);
  for (const auto& source : sources) {
    for (const auto& entry : std::filesystem::directory_iterator(source.parent_path()))
      if (entry.is_regular_file())
        std::filesystem::copy_file(entry.path(), root / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    errors().clear();
    warnings().clear();
    EXPECT_EQ(compile_post(source.stem().c_str()), 1) << source;
    EXPECT_TRUE(errors().empty()) << source << ": " << first_error();
    EXPECT_TRUE(warnings().empty()) << source << ": " << (warnings().empty() ? "" : warnings()[0]);
  }
}

// Nesting from the source is walked by recursion, in the parser and at run time: beyond the depth
// limit (statements, expressions and procedure calls together) the post is refused with a message
// that says so, however deep the source goes; just below it, it compiles. The small sources are
// fuzz corpus; the deep ones are made here.
TEST_F(Grammar, NestingIsRefusedBeyondItsDepth) {
  const std::string said = "nested deeper than 200 levels (statements, expressions and procedure calls together)";
  auto nested_ifs = [](int n) {
    std::string text = "FORMAT (REAL) A;\nSTARTUP:\n";
    for (int i = 0; i < n; ++i) text += "IF (A == 1)\n";
    text += "  A = 2;\n";
    for (int i = 0; i < n; ++i) text += "END_IF;\n";
    return text;
  };
  auto repeated = [](const std::string& head, const std::string& piece, int n, const std::string& middle,
                     const std::string& closing) {
    std::string text = head;
    for (int i = 0; i < n; ++i) text += piece;
    text += middle;
    for (int i = 0; i < n; ++i) text += closing;
    return text + ";\n";
  };
  const std::string assignment = "FORMAT (REAL) A;\nSTARTUP:\n  A =\n";
  const std::filesystem::path corpus =
      std::filesystem::path(KOR_TEST_SOURCE_DIR).parent_path() / "fuzz" / "post_source";
  std::vector<std::pair<std::string, std::string>> deep = {
      {"20,000 nested IFs", nested_ifs(20000)},
      {"20,000 nested REPEATs", repeated("FORMAT (REAL) A;\nSTARTUP:\n", "REPEAT\n", 20000, "  A = 1;\n",
                                          "UNTIL (A == 1);\n")},
      {"100,000 parentheses", repeated(assignment, "(\n", 100000, "1\n", ")\n")},
      {"100,000 nested functions", repeated(assignment, "ABS_(\n", 100000, "1\n", ")\n")},
      {"100,000 nested indices", repeated("FORMAT (REAL) A B[2];\nSTARTUP:\n  A =\n", "B[\n", 100000, "1\n", "]\n")},
      {"a sum of 100,000 terms", repeated(assignment, "1 +\n", 100000, "1\n", "")},
  };
  for (const char* file : {"NESTED_IF", "NESTED_PARENTHESES", "LONG_SUM", "PROCEDURE_CHAIN"})
    deep.emplace_back(file, read((corpus / (std::string(file) + ".ex2")).string()));
  for (const auto& [name, text] : deep) {
    SCOPED_TRACE(name);
    EXPECT_EQ(load(text), 0);
    EXPECT_EQ(engine().current_post, nullptr);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(first_error().find("|" + said), std::string::npos) << first_error();
  }
  // At the limit a post compiles: the block's list, 198 IFs and the two levels of the last one's
  // condition make 200. A procedure counts its own levels where it is called.
  // Run, it goes down every level.
  auto runs_to_the_bottom = [&] {
    int32_t a = find_variable("A");
    set_number(a, 0, 1);
    return execute_block(engine().current_post, BLOCK_STARTUP, 0) == 1 && get_number(a, 0) == 2;
  };
  ASSERT_EQ(load(nested_ifs(198)), 1) << first_error();
  EXPECT_TRUE(runs_to_the_bottom());
  EXPECT_EQ(load(nested_ifs(199)), 0);
  std::string chain = "FORMAT (REAL) A;\nKVO_PROCDEF P0;\n  A = 2;\n";  // P0 has 2 levels, P1 3 ...
  for (int i = 1; i < 198; ++i)
    chain += "KVO_PROCDEF P" + std::to_string(i) + ";\n  KVO_CALLPROC P" + std::to_string(i - 1) + " ();\n";
  ASSERT_EQ(load(chain + "STARTUP:\n  KVO_CALLPROC P197 ();\n"), 1) << first_error();
  EXPECT_TRUE(runs_to_the_bottom());
  EXPECT_EQ(load(chain + "STARTUP:\n  IF (A == 1)\n  KVO_CALLPROC P197 ();\n  END_IF;\n"), 0);
}

}  // namespace
