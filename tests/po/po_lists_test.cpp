// po_lists_test.cpp - po-import of a file with thousands of faults: fifty
// of each kind listed, then one line with the number of the rest.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "po/po_support.h"

namespace {

using namespace po_test;

// 2,000 definitions of one entry: gettext's library reports every duplicate,
// and inktool lists fifty of them, then how many more, and writes nothing.
TEST(PoImportLists, ThousandsOfDuplicatesAreFiftyLinesAndACount) {
    romtool_test::ScratchDir scratch;
    const script_fixture::Files f = script_fixture::build(
        {script_fixture::message(0x0010, Bytes{'H', 'i'}), script_fixture::message(0xFFFF, Bytes{'E', 'n', 'd'})});
    write_set(scratch.path, f);
    std::string po = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    constexpr int Copies = 2000;
    for (int i = 0; i < Copies; ++i) po += "msgctxt \"0010\"\nmsgid \"Hi\"\nmsgstr \"Yo\"\n\n";
    write_text(scratch.path / "dup.po", po);
    const RunResult r = inktool(scratch.path, {"po-import", "dup.po"});
    if (r.err.find("is not in this build") != std::string::npos) GTEST_SKIP() << "built without PO support";
    EXPECT_EQ(r.exit_code, 1) << r.err;
    size_t duplicates = 0;
    for (size_t at = r.err.find("duplicate message definition"); at != std::string::npos;
         at = r.err.find("duplicate message definition", at + 1))
        duplicates++;
    EXPECT_EQ(duplicates, 50u) << r.err.substr(0, 2000);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("dup\\.po: and ([0-9]+) more errors\n"))) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    EXPECT_GE(std::stoul(m[1].str()), static_cast<unsigned long>(Copies - 1 - 50));
    EXPECT_NE(r.err.find("inktool: nothing was written"), std::string::npos);
    EXPECT_TRUE(read_set(scratch.path).table == f.table);
}

}  // namespace
