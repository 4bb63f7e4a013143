#pragma once
// Files derived from the built-in vocabulary alone, written into the current directory: the EXF
// post that writes a toolpath back out as a record file, a test post that prints every variable of
// every block, and the word lists of post editors. Each file replaces an existing one; a file that
// cannot be created is skipped.

// "kvo2.exf"
void write_exf_post();
// "kvo2test.ex2"
void write_test_post();
// "kvo2-blocks.txt": the plain blocks a post may define.
void write_blocks_list();
// "kvo2-qualifiers.txt"
void write_qualifiers_list();
// "kvo2-sysvars.txt": the system variables a post can name.
void write_sysvars_list();
// "kvo2-commands.txt": declarations and statements.
void write_commands_list();
// "kvo2-keywords.txt": the other words of the language.
void write_keywords_list();
