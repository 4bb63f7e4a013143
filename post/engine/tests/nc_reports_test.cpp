#include "post/engine/run/nc_reports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "post/engine/language/variables.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/run/toolpath_index.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/toolpath_records.h"

namespace {

namespace fs = std::filesystem;
using kvotest::warnings;

const fs::path sample_reports = fs::path(KVO_EXAMPLE_POSTS).parent_path() / "reports";

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A web archive with one HTML part and, when given, one JPEG part.
std::string archive(const std::string& html, const std::string& jpeg_base64 = "") {
  std::string text =
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/related; boundary=\"----=_NextPart_X\"\n\n"
      "------=_NextPart_X\n"
      "Content-Location: file:///C:/r/t.htm\n"
      "Content-Transfer-Encoding: quoted-printable\n"
      "Content-Type: text/html; charset=\"windows-1252\"\n\n" +
      html + "\n";
  if (!jpeg_base64.empty())
    text += "------=_NextPart_X\nContent-Location: file:///C:/r/t_files/image001.jpg\n"
            "Content-Transfer-Encoding: base64\nContent-Type: image/jpeg\n\n" +
            jpeg_base64 + "\n";
  return text + "------=_NextPart_X--\n";
}

// The first table holds TP_NAME; the second one header row and one row with PROC_NAME.
const char* const two_tables =
    "<table>\n<tr class=3Dh>\n<td>||TP_NAME||</td>\n</tr>\n</table>\n"
    "<table>\n<tr class=3Dh>\n<td>Name</td>\n</tr>\n"
    "<tr class=3Dr>\n<td>||PROC_NAME||</td>\n</tr>\n</table>\n<p>end</p>\n";

// A template NAME.mht in the templates folder of the test, with CR LF line ends.
void put_template(const fs::path& root, const std::string& name, const std::string& text) {
  std::ofstream(root / "templates" / (name + ".mht"), std::ios::binary) << crlf(text);
}

class NcReports : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    post = create_post_context("REP");
    ASSERT_NE(post, nullptr);
    engine().current_post = post;
    fs::create_directories(root / "templates");
    fs::create_directories(root / "out");
    set_report_dir((root / "templates").c_str());
    set_output_dir((root / "out").c_str());
    std::snprintf(engine().output_name, sizeof engine().output_name, "JOB");
    post->parameters[97].int_value = 1;
    post->parameters[78].int_value = 1;
    set_image_encoder_hook(nullptr);
    set_root_path_hook(nullptr);
    set_report_image_folder("");
  }
  void TearDown() override {
    close_reports();
    set_image_encoder_hook(nullptr);
    set_root_path_hook(nullptr);
    free_toolpath_index();
    EngineTest::TearDown();
  }
  void template_file(const std::string& name, const std::string& text) { put_template(root, name, text); }
  std::string report(const char* kind) { return read((root / "out" / (std::string("JOB.") + kind + ".mht")).string()); }

  // The blocks of a run that write the reports: STARTUP, BEGINNING OF TAPE, one END OF PROC per
  // procedure name, END OF TAPE.
  void run_reports(const std::string& setup, const std::string& tools, const std::vector<std::string>& procedures) {
    set_text(SV_TEMPLATE_SETUP, 0, setup.c_str());
    set_text(SV_TEMPLATE_TOOLS, 0, tools.c_str());
    report_after_block(post, BLOCK_STARTUP, 0, nullptr);
    report_after_block(post, BLOCK_BEGINNING_OF_TAPE, 0, nullptr);
    for (const std::string& name : procedures) {
      set_text(SV_PROC_NAME, 0, name.c_str());
      report_after_block(post, BLOCK_END_OF_PROC, 0, nullptr);
    }
    report_after_block(post, BLOCK_END_OF_TAPE, 0, nullptr);
  }

  post_context* post = nullptr;
};

TEST_F(NcReports, SetupReportHasTheHeaderOnceAndOneRowPerProcedure) {
  template_file("SET", archive(two_tables));
  set_text(SV_TP_NAME, 0, "TP1");
  run_reports("SET", "", {"Pocket", "Drill"});
  EXPECT_FALSE(report_open(REPORT_SETUP));
  std::string text = archive(two_tables);
  size_t row = text.find("<tr class=3Dr>"), tail = text.find("</table>\n<p>end");
  std::string header = replace_all(text.substr(0, row), "||TP_NAME||", "TP1");
  std::string row_text = text.substr(row, tail - row);
  std::string expected = header + replace_all(row_text, "||PROC_NAME||", "Pocket") +
                         replace_all(row_text, "||PROC_NAME||", "Drill") + text.substr(tail);
  EXPECT_EQ(report("Setup"), crlf(expected));
  EXPECT_EQ(report_path(REPORT_SETUP), (root / "out" / "JOB.Setup.mht").string());
  // No Tools template was named: no Tools report.
  EXPECT_FALSE(fs::exists(root / "out" / "JOB.Tools.mht"));
}

TEST_F(NcReports, PlaceholderValues) {
  struct value_case {
    std::function<void()> set;
    std::string placeholder;
    std::string written;
  };
  const value_case cases[] = {
      {[] { set_text(SV_PROC_NAME, 0, "a<b>c&d\"e=f"); }, "||PROC_NAME||", "a&lt;b&gt;c&amp;d&quot;e=3Df"},
      {[] { set_set_flag(SV_PROC_NAME, 0, false); }, "||PROC_NAME||", " "},
      {[] {}, "||NO_SUCH_VARIABLE||", "||NO_SUCH_VARIABLE||"},
      {[] {}, "||PROC_NAME", "||PROC_NAME"},
      {[] { set_number(SV_X_MIN, 0, -12.5); }, "||X_MIN||", "-12.5"},
      {[] { set_text(SV_PROC_NAME, 0, "P"); }, "x||||PROC_NAME||", "x||P"},
  };
  for (const value_case& c : cases) {
    SCOPED_TRACE(c.placeholder);
    release_report_templates(post);
    template_file("V", archive("<p>[" + c.placeholder + "]</p>"));
    c.set();
    ASSERT_EQ(load_report_template(post, "V"), 1);
    ASSERT_EQ(open_report(post, "V", "Setup"), 1);
    ASSERT_EQ(close_report(post, "V", "Setup"), 1);
    std::string text = report("Setup");
    EXPECT_NE(text.find("<p>[" + c.written + "]</p>\r\n"), std::string::npos) << text;
  }
}

TEST_F(NcReports, SoftLineBreaksJoinBeforeTheSectionsAreFound) {
  // The placeholder of the row is cut by a soft break; an empty line after a joined one stays.
  template_file("SOFT", archive("<table>\n</table>\n<table>\n<tr class=3Dr>\n<td>||PROC_=\nNAME||</td>=\n<td>x</td>\n"
                                "</tr>\n</table>\nlast=\n\nline\n"));
  run_reports("SOFT", "", {"A", "B"});
  std::string text = report("Setup");
  EXPECT_NE(text.find("<tr class=3Dr>\r\n<td>A</td><td>x</td>\r\n</tr>\r\n<tr class=3Dr>\r\n<td>B</td><td>x</td>\r\n"
                      "</tr>\r\n</table>\r\nlast\r\n\r\nline\r\n"),
            std::string::npos)
      << text;
}

TEST_F(NcReports, MessagesOfTemplatesAndReportFiles) {
  struct message_case {
    const char* name;
    std::function<void(const fs::path& root)> prepare;
    std::string printed;
    bool report_written;
  };
  const message_case cases[] = {
      {"missing template", [](const fs::path&) {}, "msg 1161", false},
      {"template too long",
       [](const fs::path& root) {
         std::string line(999, 'x');
         line += "\n";
         std::string text;
         while (text.size() <= max_report_template_length) text += line;
         put_template(root, "T", text);
       },
       "msg 1162", false},
      {"report not created",
       [](const fs::path& root) {
         put_template(root, "T", archive("<p>x</p>"));
         set_output_dir((root / "no such folder").c_str());
       },
       "msg 1163", false},
      {"transformed procedures",
       [](const fs::path& root) {
         put_template(root, "T", archive("<p>x</p>"));
         tp_index().has_transformations = 1;
         set_number(SV_TRANSF_MODE, 0, 1);
       },
       "msg 1209", false},
      {"transformations written in full",
       [](const fs::path& root) {
         put_template(root, "T", archive("<p>x</p>"));
         tp_index().has_transformations = 1;
         set_number(SV_TRANSF_MODE, 0, 0);
       },
       "", true},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.name);
    release_report_templates(post);
    warnings().clear();
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    set_output_dir((root / "out").c_str());
    tp_index().has_transformations = 0;
    c.prepare(root);
    run_reports("T", "", {"P"});
    ASSERT_EQ(warnings().size(), c.printed.empty() ? 0u : 1u);
    if (!c.printed.empty()) {
      EXPECT_EQ(warnings()[0], c.printed);
    }
    EXPECT_EQ(fs::exists(root / "out" / "JOB.Setup.mht"), c.report_written);
  }
}

TEST_F(NcReports, OneTemplateForBothReportsWritesTwoFiles) {
  // A toolpath with two tools, used in the order of the run.
  set_toolpath_dir((root.string() + "/").c_str());
  write("TWO.KVO2", kvotest::toolpath_text({kvotest::plain(BLOCK_BEGINNING_OF_TLPATH, 1), kvotest::begin_proc(2, 10),
                                            kvotest::tool_change(3, 4), kvotest::motion(4),
                                            kvotest::plain(BLOCK_END_OF_PROC, 5), kvotest::begin_proc(6, 20),
                                            kvotest::tool_change(7, 9), kvotest::motion(8),
                                            kvotest::plain(BLOCK_END_OF_PROC, 9),
                                            kvotest::plain(BLOCK_END_OF_TOOLPATH, 10)}));
  ASSERT_EQ(load_toolpath_file("TWO", 0), 1);
  reset_procedures_tools();
  for (const procedure_node* p = tp_index().first_toolpath->first_procedure; p; p = p->next)
    ASSERT_EQ(use_tool(p->first_tool_change->record), 1);
  tool_values(2)->min_clearance_length = 42;
  tool_values(2)->compensation_2d3d = 1;

  const std::string both =
      "<table>\n</table>\n<table>\n<tr class=3Dr>\n<td>||PROC_NAME||/||TOOL_NUM||/||TOOL_CNT||/"
      "||TOOL_MIN_CLR_LEN||/||TOOL_COMP_2D3D||/||HOLDER_YN||/||SHANK_TYPE||</td>\n</tr>\n</table>\n";
  template_file("BOTH", archive(both));
  set_text(SV_TOOL_NAME, 0, "none");
  run_reports("BOTH", "BOTH", {"Pocket", "Drill"});
  std::string setup = report("Setup"), tools = report("Tools");
  EXPECT_NE(setup.find("<td>Pocket/"), std::string::npos);
  EXPECT_NE(setup.find("<td>Drill/"), std::string::npos);
  EXPECT_EQ(setup.find("<td>4/"), std::string::npos);
  EXPECT_NE(tools.find("<td>Drill/04/1/-1./No/No/Standard</td>"), std::string::npos) << tools;
  EXPECT_NE(tools.find("<td>Drill/09/2/42./Yes/No/Standard</td>"), std::string::npos) << tools;
  // Each file has its own tail.
  EXPECT_EQ(setup.substr(setup.size() - 24), "\r\n------=_NextPart_X--\r\n");
  EXPECT_EQ(tools.substr(tools.size() - 24), "\r\n------=_NextPart_X--\r\n");
  EXPECT_FALSE(report_open(REPORT_SETUP));
  EXPECT_FALSE(report_open(REPORT_TOOLS));
}

TEST_F(NcReports, SetupRowShowsTheCoolantOfItsProcedure) {
  template_file("C", archive("<table>\n</table>\n<table>\n<tr class=3Dr>\n<td>||MCH_COOL||</td>\n</tr>\n</table>\n"));
  set_text(SV_CODE_MIST_ON, 0, "M07");
  set_text(SV_MCH_COOL, 0, "M09");
  set_set_flag(SV_MCH_COOL, 0, false);
  std::string coolant = kvotest::record(BLOCK_COOLANT, 0, {{SV_BLOCK_NUM, "5"}, {SV_MCH_COOL, "3"}});
  procedure_node procedure{};
  procedure.coolant = coolant.c_str();
  set_text(SV_TEMPLATE_SETUP, 0, "C");
  report_after_block(post, BLOCK_STARTUP, 0, nullptr);
  report_after_block(post, BLOCK_BEGINNING_OF_TAPE, 0, nullptr);
  report_after_block(post, BLOCK_END_OF_PROC, 0, &procedure);
  report_after_block(post, BLOCK_END_OF_PROC, 0, nullptr);
  report_after_block(post, BLOCK_END_OF_TAPE, 0, nullptr);
  std::string text = report("Setup");
  EXPECT_NE(text.find("<td>M07</td>\r\n</tr>\r\n<tr class=3Dr>\r\n<td> </td>"), std::string::npos) << text;
  EXPECT_STREQ(get_text(SV_MCH_COOL, 0), "M09");
  EXPECT_FALSE(is_set(SV_MCH_COOL, 0));
}

// The Tools rows load each tool's TOOL CHANGE record; run-time messages after them still show the
// block number of the record the run is at.
TEST_F(NcReports, ToolRowsKeepTheBlockNumberOfMessages) {
  template_file("T", archive("<table>\n</table>\n<table>\n<tr class=3Dr>\n<td>||TOOL_NUM||</td>\n</tr>\n</table>\n"));
  std::string first = kvotest::tool_change(17, 1), second = kvotest::tool_change(21, 2);
  ASSERT_EQ(use_tool(first.c_str()), 1);
  ASSERT_EQ(use_tool(second.c_str()), 1);
  set_text(SV_TEMPLATE_TOOLS, 0, "T");
  report_after_block(post, BLOCK_STARTUP, 0, nullptr);
  report_after_block(post, BLOCK_BEGINNING_OF_TAPE, 0, nullptr);
  engine().last_block_num = 99;  // the END OF TAPE record's
  report_after_block(post, BLOCK_END_OF_TAPE, 0, nullptr);
  std::string text = report("Tools");
  EXPECT_NE(text.find("<td>01</td>"), std::string::npos) << text;
  EXPECT_NE(text.find("<td>02</td>"), std::string::npos) << text;
  EXPECT_EQ(engine().last_block_num, 99);
}

TEST_F(NcReports, FailedRunClosesItsReportsWithoutTail) {
  template_file("F", archive(two_tables));
  set_text(SV_TEMPLATE_SETUP, 0, "F");
  set_text(SV_TEMPLATE_TOOLS, 0, "F");
  report_after_block(post, BLOCK_STARTUP, 0, nullptr);
  report_after_block(post, BLOCK_BEGINNING_OF_TAPE, 0, nullptr);
  set_text(SV_PROC_NAME, 0, "Only");
  report_after_block(post, BLOCK_END_OF_PROC, 0, nullptr);
  ASSERT_TRUE(report_open(REPORT_SETUP));
  ASSERT_TRUE(report_open(REPORT_TOOLS));
  close_reports();
  EXPECT_FALSE(report_open(REPORT_SETUP));
  EXPECT_FALSE(report_open(REPORT_TOOLS));
  std::string text = report("Setup");
  EXPECT_NE(text.find("<td>Only</td>\r\n</tr>\r\n"), std::string::npos);
  EXPECT_EQ(text.find("<p>end</p>"), std::string::npos);
  // The next run starts the reports afresh.
  report_after_block(post, BLOCK_STARTUP, 0, nullptr);
  report_after_block(post, BLOCK_BEGINNING_OF_TAPE, 0, nullptr);
  report_after_block(post, BLOCK_END_OF_TAPE, 0, nullptr);
  EXPECT_NE(report("Setup").find("<p>end</p>"), std::string::npos);
}

// ---- Pictures ----

// Base64 in lines of 76 characters, as the host's encoder writes it.
int32_t test_encoder(const unsigned char* bytes, int32_t count, char* text) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  int32_t n = 0;
  for (int32_t i = 0; i < count; i += 3) {
    uint32_t b1 = i + 1 < count ? bytes[i + 1] : 0, b2 = i + 2 < count ? bytes[i + 2] : 0;
    uint32_t v = (static_cast<uint32_t>(bytes[i]) << 16) | (b1 << 8) | b2;
    text[n++] = digits[v >> 18];
    text[n++] = digits[(v >> 12) & 63];
    text[n++] = i + 1 < count ? digits[(v >> 6) & 63] : '=';
    text[n++] = i + 2 < count ? digits[v & 63] : '=';
    if ((i / 3 + 1) % 19 == 0) {
      text[n++] = '\r';
      text[n++] = '\n';
    }
  }
  return n;
}

std::string& root_path() {
  static std::string path;
  return path;
}

void test_root_path(char* buffer) { std::snprintf(buffer, root_path_buffer_size, "%s", root_path().c_str()); }

// Runs the Python checker of this file on a report: its output.
std::string python_check(const fs::path& folder, const std::string& report_path) {
  const char* script =
      "import email, struct, sys\n"
      "msg = email.message_from_bytes(open(sys.argv[1], 'rb').read())\n"
      "print('multipart', msg.is_multipart(), 'defects', len(msg.defects))\n"
      "for part in msg.walk():\n"
      "    if part.is_multipart():\n"
      "        continue\n"
      "    data = part.get_payload(decode=True)\n"
      "    kind = part.get_content_type()\n"
      "    print('part', kind, 'decoded', data is not None, 'defects', len(part.defects))\n"
      "    if kind == 'text/html':\n"
      "        print(data.decode('latin-1'))\n"
      "    if kind == 'image/jpeg':\n"
      "        ends = data[:2] == b'\\xff\\xd8' and data[-2:] == b'\\xff\\xd9'\n"
      "        i, size = 2, None\n"
      "        while i + 9 < len(data) and data[i] == 0xFF:\n"
      "            marker, length = data[i + 1], struct.unpack('>H', data[i + 2:i + 4])[0]\n"
      "            if marker in (0xC0, 0xC1, 0xC2):\n"
      "                h, w = struct.unpack('>HH', data[i + 5:i + 9])\n"
      "                size = '%dx%d' % (w, h)\n"
      "                break\n"
      "            i += 2 + length\n"
      "        print('jpeg', 'markers' if ends else 'broken', size)\n";
  std::ofstream(folder / "check.py") << script;
  std::string out_path = (folder / "check.out").string();
  pid_t child = fork();
  if (child == 0) {
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
    dup2(fd, 2);
    std::string checker = (folder / "check.py").string();
    execl("/usr/bin/python3", "python3", checker.c_str(), report_path.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(out_path);
  std::stringstream text;
  text << in.rdbuf();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "python failed: " + text.str();
  return text.str();
}

// A JPEG of the size made by the sample generator.
void make_jpeg(const fs::path& path, int32_t width, int32_t height) {
  pid_t child = fork();
  if (child == 0) {
    std::string script = (sample_reports / "make_report_samples.py").string();
    std::string w = std::to_string(width), h = std::to_string(height);
    execl("/usr/bin/python3", "python3", script.c_str(), "--jpeg", w.c_str(), h.c_str(), path.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(NcReports, SampleReportsAreWebArchivesWithTheirPictures) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  fs::copy_file(sample_reports / "Setup.mht", root / "templates" / "Setup.mht");
  fs::copy_file(sample_reports / "Tools.mht", root / "templates" / "Tools.mht");
  // The pictures of the run: ROOT without its last part, then Data\Nc\Report_Images\FOLDER.
  fs::path images = root / "Data" / "Nc" / "Report_Images" / "Job 7";
  fs::create_directories(images);
  make_jpeg(images / "NcReportGeneralImage@Logo.jpg", 8, 24);
  root_path() = root.string() + "\\bin";

  struct picture_case {
    const char* name;
    bool hooks;
    const char* folder;
    const char* size;
  };
  const picture_case cases[] = {
      {"the template's own image without hooks", false, "Job 7", "32x16"},
      {"the run's picture", true, "Job 7", "8x24"},
      {"no picture in the folder", true, "Job 8", "32x16"},
      {"a folder that leaves the image folder", true, "..\\Report_Images\\Job 7", "32x16"},
  };
  for (const picture_case& c : cases) {
    SCOPED_TRACE(c.name);
    set_image_encoder_hook(c.hooks ? test_encoder : nullptr);
    set_root_path_hook(c.hooks ? test_root_path : nullptr);
    set_report_image_folder(c.folder);
    set_text(SV_POST_NAME, 0, "REP");
    set_text(SV_PART_NAME, 0, "Bracket <left>");
    set_text(SV_TOOL_NAME, 0, "Flat = 10");
    set_number(SV_TOOL_NUM, 0, 3);
    run_reports("Setup", "Tools", {"Pocket", "Profile"});
    for (const char* kind : {"Setup", "Tools"}) {
      SCOPED_TRACE(kind);
      std::string out = python_check(root, (root / "out" / (std::string("JOB.") + kind + ".mht")).string());
      EXPECT_NE(out.find("multipart True defects 0"), std::string::npos) << out;
      EXPECT_EQ(out.find("decoded False"), std::string::npos) << out;
      EXPECT_EQ(out.find("defects 1"), std::string::npos) << out;
      EXPECT_NE(out.find("<td>REP</td><td>Bracket &lt;left&gt;</td>"), std::string::npos) << out;
      if (std::string(kind) == "Setup") {
        EXPECT_NE(out.find("<td>Pocket</td>"), std::string::npos) << out;
        EXPECT_NE(out.find("<td>Profile</td>"), std::string::npos) << out;
      } else {
        EXPECT_NE(out.find(std::string("jpeg markers ") + c.size), std::string::npos) << out;
      }
    }
  }
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The 3-axis sample post over the demo toolpath with the sample templates, through run_post.
TEST_F(NcReports, RunOfTheSamplePostWritesBothReports) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  // The engine starts with the sample report settings beside its program.
  fs::copy_file(sample_reports / "kvo2-xml.ini", root / "kvo2-xml.ini");
  engine_init((root / "kvobuild").c_str(), true);
  set_report_dir((root / "templates").c_str());
  set_output_dir((root / "out").c_str());
  fs::create_directories(root / "posts");
  for (const auto& entry : fs::directory_iterator(KVO_EXAMPLE_POSTS))
    if (entry.path().filename().string().rfind("MILL3X.", 0) == 0 ||
        entry.path().filename().string().rfind("MILL3X_setup", 0) == 0)
      fs::copy_file(entry.path(), root / "posts" / entry.path().filename());
  fs::copy_file(fs::path(KVO_EXAMPLE_POSTS).parent_path() / "toolpaths" / "MILL3X_DEMO.KVO2", root / "MILL3X_DEMO.KVO2");
  fs::copy_file(sample_reports / "Setup.mht", root / "templates" / "Setup.mht");
  fs::copy_file(sample_reports / "Tools.mht", root / "templates" / "Tools.mht");
  set_post_dir((root / "posts").string().append("/").c_str());
  set_toolpath_dir(root.string().append("/").c_str());
  ASSERT_EQ(compile_post("MILL3X"), 1);
  ASSERT_EQ(load_post("MILL3X", false), 1);
  post = engine().current_post;
  // The sample post asks for no reports; this run does.
  post->parameters[97].int_value = 1;
  post->parameters[78].int_value = 1;
  // The toolpath's report values: an identifier for each procedure element.
  ASSERT_EQ(load_toolpath_file("MILL3X_DEMO", 0), 1);
  auto parameter = [](const std::string& name, const std::string& value) {
    return "<Parameter Name=\"" + name + "\">\n<Attr Value=\"" + value + "\"/>\n</Parameter>\n";
  };
  std::string xml = "<?xml version=\"1.0\"?>\n<NCCustomReport>\n" + parameter("Part Name", "Bracket");
  for (const toolpath_node* t = tp_index().first_toolpath; t; t = t->next) {
    xml += "<ToolPath Name=\"T\">\n";
    const procedure_node* owner = nullptr;
    for (const procedure_node* p = t->first_procedure; p; p = p->next) {
      if (owner && (p->part_number >= 2 || p->proc_uid == owner->proc_uid)) continue;
      xml += "<Procedure Name=\"P\">\n" + parameter("Procedure UID", "UID-" + std::to_string(p->proc_uid)) +
             "</Procedure>\n";
      owner = p;
    }
    xml += "</ToolPath>\n";
  }
  write("MILL3X_DEMO.XML", xml + "</NCCustomReport>\n");
  ASSERT_EQ(load_toolpath_file("MILL3X_DEMO", 0), 1);
  char output_name[run_name_size] = "JOB";
  ASSERT_EQ(run_post(nullptr, output_name, "Setup", "Tools", 0.01, 1), 1);

  int32_t procedures = 0, tools = 0;
  for (const run_entry& entry : tp_index().run_list) procedures += entry.kind == RUN_PROCEDURE ? 1 : 0;
  for (const tool_node* tool = tp_index().first_tool; tool; tool = tool->next) ++tools;
  ASSERT_GT(procedures, 1);
  ASSERT_GT(tools, 1);
  const std::string row = "<tr style=3D'height:14pt'>";
  std::string setup = report("Setup"), tools_text = report("Tools");
  EXPECT_EQ(count_of(setup, row), 1u + procedures);
  EXPECT_EQ(count_of(tools_text, row), 1u + tools);
  EXPECT_NE(setup.find("<td>MILL3X</td>"), std::string::npos) << setup;
  // Tool 1 of procedure 101, labelled by the identifier of the report values.
  EXPECT_NE(tools_text.find("<td>1</td><td>T01</td><td>Flat, 10 mm</td>"), std::string::npos) << tools_text;
  EXPECT_NE(tools_text.find("<td>UID-101, </td>"), std::string::npos) << tools_text;
  for (const char* kind : {"Setup", "Tools"}) {
    SCOPED_TRACE(kind);
    std::string out = python_check(root, (root / "out" / (std::string("JOB.") + kind + ".mht")).string());
    EXPECT_NE(out.find("multipart True defects 0"), std::string::npos) << out;
    EXPECT_EQ(out.find("decoded False"), std::string::npos) << out;
    EXPECT_EQ(out.find("defects 1"), std::string::npos) << out;
  }
  // The NC program stays empty in a run that only writes reports.
  EXPECT_TRUE(read((root / "out" / "JOB").string()).empty());
}

}  // namespace
