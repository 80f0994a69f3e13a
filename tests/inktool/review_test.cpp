// review_test.cpp - inktool review on the CSVs a reviewer hands back: what
// is not approved is listed (with the comment, and with --dir the box's
// text), every box approved ends with status 0, and a file that is not a
// sheet's review is refused with the line that shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "romtool/romtool_support.h"
#include "store/script_fixture.h"

namespace {

using romtool_test::RunOptions;
using romtool_test::RunResult;
using romtool_test::ScratchDir;
namespace fs = std::filesystem;

RunResult review(const fs::path& dir, const std::string& csv, std::vector<std::string> more = {}) {
    romtool_test::write_file(dir / "r.csv", std::vector<uint8_t>(csv.begin(), csv.end()));
    RunOptions o;
    o.argv = {INKTOOL_PATH, "review", "r.csv"};
    o.argv.insert(o.argv.end(), more.begin(), more.end());
    o.cwd = dir;
    return romtool_test::run_program(o);
}

TEST(InktoolReview, ListsWhatIsNotApprovedAndRefusesWhatIsNoReview) {
    ScratchDir dir;
    const std::string header = "id,box,state,comment\r\n";
    RunResult r = review(dir.path, header + "0003,1,approved,\r\n0003,2,approved,\"fine, thanks\"\r\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2 of 2 boxes approved; 0 need work, 0 not reviewed\n");

    r = review(dir.path, "\xEF\xBB\xBF" + header +
                             "0003,1,needs work,\"Say \"\"hi\"\",\nnot hello\"\r\n0004_2,1,,\r\n0005,3,approved,\r\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "0003 box 1: needs work: Say \"hi\", / not hello\n0004_2 box 1: not reviewed\n"
                     "1 of 3 boxes approved; 1 need work, 1 not reviewed\n");

    // With --dir, each box's text in the folder follows.
    const auto f = script_fixture::build({script_fixture::message(0x0003, {'O', 'n', 'e', 0x12, 'T', 'w', 'o'}),
                                          script_fixture::message(0xFFFF, {'E'})});
    romtool_test::write_file(dir.path / TableFileName, f.table);
    romtool_test::write_file(dir.path / DataFileName, f.data);
    r = review(dir.path, header + "0003,2,needs work,shorter\r\n0009,1,,\r\n", {"--dir", "."});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "0003 box 2: needs work: shorter\n    Two\n0009 box 1: not reviewed\n    (no such box in .)\n"
                     "0 of 2 boxes approved; 1 need work, 1 not reviewed\n");

    const struct {
        std::string csv;
        const char* error;
    } bad[] = {
        {"", "the file is empty"},
        {"id,state\r\n", "line 1 is 'id,state', not 'id,box,state,comment'"},
        {header + "0003,1,approved\r\n", "line 2 has 3 fields, not 4"},
        {header + "0003,1,approved,\"open\r\n", "line 2: a quoted field is not closed"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.error);
        r = review(dir.path, b.csv);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(b.error), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
