/*
 * Picks the document paths out of a program's arguments and makes them absolute, against a given
 * folder or, without one, the process's working directory. The first argument is the program
 * itself and is skipped even if it ends like a document.
 */
#include <gtest/gtest.h>

#include "app/cli.hpp"

namespace {

using vintrel_lib::app::command_line_documents;

TEST(CommandLineDocuments, KeepsDocumentArgumentsMadeAbsolute) {
  // An argument passes if it is UTF-8, does not start with a dash and ends exactly in .vrl. The
  // dash counts just at the start of the whole argument, so sub/-z.vrl passes and -x.vrl does not.
  // Joining also tidies the path: ./x.vrl becomes /work/dir/x.vrl.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> expected;
  } cases[] = {
      {"no arguments at all", {}, {}},
      {"the program alone, even with the document ending", {"/apps/plan.vrl"}, {}},
      {"one absolute document", {"vintrel", "/docs/plan.vrl"}, {"/docs/plan.vrl"}},
      {"options, capitals and other endings are left out",
       {"vintrel", "-psn_0_123", "/docs/a.vrl", "/docs/b.VRL", "notes.txt"},
       {"/docs/a.vrl"}},
      {"several documents keep their order",
       {"vintrel", "/docs/b.vrl", "/docs/a.vrl"},
       {"/docs/b.vrl", "/docs/a.vrl"}},
      {"a leading dash is an option", {"vintrel", "-x.vrl", "--automation"}, {}},
      {"the bare ending passes here", {"vintrel", ".vrl"}, {"/work/dir/.vrl"}},
      {"shorter than the ending", {"vintrel", "vrl", ""}, {}},
      {"the ending must be last", {"vintrel", "/docs/a.vrl.bak", "/docs/a.vrl "}, {}},
      {"a relative path is made absolute",
       {"vintrel", "notes/plan.vrl", "./x.vrl"},
       {"/work/dir/notes/plan.vrl", "/work/dir/x.vrl"}},
      {"a file named with a dash inside a folder",
       {"vintrel", "sub/-z.vrl"},
       {"/work/dir/sub/-z.vrl"}},
      {"an argument that is not UTF-8 is skipped",
       {"vintrel", "caf\xe9.vrl", "/docs/ok.vrl"},
       {"/docs/ok.vrl"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command_line_documents(c.args, "/work/dir"), c.expected) << c.name;
  }
}

TEST(CommandLineDocuments, ResolvesAgainstTheProcessWorkingDirectory) {
  // The expected path is built from the live directory, as the test can run from any folder.
  auto here = std::filesystem::current_path();
  EXPECT_EQ(command_line_documents({"vintrel", "plan.vrl", "/abs/plan.vrl"}),
            (std::vector<std::string>{(here / "plan.vrl").string(), "/abs/plan.vrl"}));
}

}  // namespace
