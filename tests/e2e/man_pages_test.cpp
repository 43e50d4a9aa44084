// Each program's man page documents what its --help offers: the same options,
// and for kestrun-reg the same commands, so that neither can drift from the
// other unnoticed.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/ShippedPrograms.h"

namespace kestrun::e2e {
namespace {

using Words = std::set<std::string>;

std::string HelpOf(const char* program) {
  const ShortRun run = RunWithoutDisplay({program, "--help"});
  EXPECT_EQ(ExitText(run.status), "exit 0") << program << ": " << run.output;
  return run.output;
}

// The man page's text as a reader sees it: "\-" as "-", "\e" as a
// backslash, font changes dropped.
std::string ManPageText(const std::string& name) {
  std::ifstream in(std::string(KESTRUN_MAN_DIR) + "/" + name + ".1.in");
  EXPECT_TRUE(in) << "no man page for " << name;
  std::ostringstream raw;
  raw << in.rdbuf();
  std::string text = std::regex_replace(raw.str(), std::regex(R"(\\f[BIRP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return std::regex_replace(text, std::regex(R"(\\e)"), "\\");
}

Words LongOptions(const std::string& text) {
  Words found;
  const std::regex option(R"(--[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

// The lines of a section, from the line after its heading up to the next
// heading (`heading` for --help, `.SH heading` for a man page).
std::string Section(const std::string& text, const std::string& heading,
                    const std::string& next_heading_start) {
  const std::size_t start = text.find(heading);
  if (start == std::string::npos) return {};
  const std::size_t body = text.find('\n', start);
  const std::size_t end = text.find(next_heading_start, body);
  return text.substr(body + 1, end == std::string::npos ? std::string::npos : end - body - 1);
}

// kestrun-reg's commands: in --help, the words that start a line of its
// "Commands:" block; in the man page, the words that start each item of its
// COMMANDS section.
Words HelpCommands(const std::string& help) {
  Words found;
  std::istringstream lines(Section(help, "Commands:\n", "\n\n"));
  const std::regex command(R"(^  ([a-z]+)\b.*)");
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, command)) found.insert(m[1]);
  }
  return found;
}

Words ManCommands(const std::string& page) {
  Words found;
  std::istringstream lines(Section(page, ".SH COMMANDS", ".SH "));
  const std::regex item(R"(^(?:\.B[IR]? )?([a-z]+)\b.*)");
  std::smatch m;
  bool after_tp = false;
  for (std::string line; std::getline(lines, line);) {
    if (after_tp && std::regex_match(line, m, item)) found.insert(m[1]);
    after_tp = line == ".TP";
  }
  return found;
}

std::string Listed(const Words& words) {
  std::string out;
  for (const std::string& w : words) out += " " + w;
  return out.empty() ? " (none)" : out;
}

TEST(ManPages, EachDocumentsExactlyTheOptionsOfItsHelp) {
  for (const ShippedProgram& p : kShippedPrograms) {
    const std::string page = ManPageText(p.name);
    const std::string help = HelpOf(p.path);
    ASSERT_FALSE(help.empty()) << p.name;
    EXPECT_EQ(LongOptions(page), LongOptions(help))
        << p.name << ": the man page names" << Listed(LongOptions(page)) << "\n--help names"
        << Listed(LongOptions(help));
    // The version and date come from the build, never typed into the page.
    EXPECT_NE(page.find("@PROJECT_VERSION@"), std::string::npos) << p.name;
    EXPECT_NE(page.find(".SH OPTIONS"), std::string::npos) << p.name;
  }
}

TEST(ManPages, KestrunRegDocumentsExactlyTheCommandsOfItsHelp) {
  const Words help = HelpCommands(HelpOf(KESTRUN_REG_PATH));
  const Words page = ManCommands(ManPageText("kestrun-reg"));
  EXPECT_EQ(help, (Words{"delete", "export", "get", "list", "set"}));
  EXPECT_EQ(page, help) << "man page:" << Listed(page) << "\n--help:" << Listed(help);
}

}  // namespace
}  // namespace kestrun::e2e
