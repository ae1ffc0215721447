/*
 * Checks the helpers beneath the patch parser: the line reader, number and text conversion, and
 * the table that ties text names to the program's strings. The entries of dehtexts hold the
 * addresses of those strings, so the tests compare pointers, not contents. The growth test works
 * on the global table variables themselves and therefore swaps an empty table in and the old one
 * back.
 */
#include <gtest/gtest.h>

#include "Base/d_pelkor_strings.h"
#include "actordef/deh_base.h"
#include "actordef/deh_main.h"
#include "actordef/d_strings.h"

namespace {

TEST(DehBaseTest, LineReaderSkipsCommentsAndUpperCases) {
  TKStringList text;
  text.SetTextStr("  Thing 1\n\n# comment\n   // another\nid # = 5  \n");
  std::string line;
  int32_t index = 0;
  ASSERT_TRUE(DEH_NextPatchLine(text, line, index, true));
  EXPECT_EQ(line, "THING 1");
  ASSERT_TRUE(DEH_NextPatchLine(text, line, index, true));
  EXPECT_EQ(line, "ID # = 5");
  EXPECT_FALSE(DEH_NextPatchLine(text, line, index, true));
  EXPECT_EQ(line, "ID # = 5");  // unchanged at the end

  // Without skipblank a blank line is a line and blanks are kept.
  index = 1;
  ASSERT_TRUE(DEH_NextPatchLine(text, line, index, false));
  EXPECT_EQ(line, "");
  index = 4;
  ASSERT_TRUE(DEH_NextPatchLine(text, line, index, false));
  EXPECT_EQ(line, "ID # = 5  ");
}

TEST(DehBaseTest, LineReaderOnManyCommentLines) {
  std::string big;
  // Skipping has to be a loop: a reader that called itself for each skipped line could run out of
  // stack here.
  for (int i = 0; i < 200000; i++) big += "# c\n";
  big += "misc\n";
  TKStringList text;
  text.SetTextStr(big);
  std::string line;
  int32_t index = 0;
  ASSERT_TRUE(DEH_NextPatchLine(text, line, index, true));
  EXPECT_EQ(line, "MISC");
}

TEST(DehBaseTest, FixedValues) {
  struct row_t {
    const char* text;
    // Without a decimal point the number is taken as it stands. With one it is scaled by 65536, so
    // 1.5 gives 98304, unless the whole part exceeds the limit: 64.0 is scaled, 100.0 stays 100. A
    // comma counts as a point, and too large a result stops at 2147483647.
    int limit;
    int32_t value;
  } rows[] = {{"1.5", 64, 98304},     {"65536", 64, 65536}, {"300.0", 256, 300},  {"0.5", 64, 32768},
              {"32768", 64, 32768},   {"100.0", 64, 100},   {"-2,5", 64, -163840}, {"64.0", 64, 4194304},
              {"99999999999.5", 64, 2147483647}, {"junk", 64, 0}};
  for (const row_t& r : rows) EXPECT_EQ(DEH_FixedValue(r.text, r.limit), r.value) << r.text;
}

TEST(DehBaseTest, TextEscapes) {
  struct row_t {
    const char* in;
    // The escapes are matched in capitals because patch lines are upper-cased first. A lone line
    // feed gains its carriage return, and an existing pair is not doubled.
    const char* out;
  } un[] = {{"ONE\\NTWO", "ONE\r\nTWO"}, {"A\\RB", "AB"},  {"A\nB", "A\r\nB"},
            {"\\N", "\r\n"},           {"A\r\nB", "A\r\nB"}, {"", ""}, {"N", "N"}};
  for (const row_t& r : un) EXPECT_EQ(DEH_UnescapeText(r.in), r.out) << r.in;
  EXPECT_EQ(DEH_EscapeText("YES\r\nNO"), "YES\\nNO");
  // The full round trip: escaping writes a small \n, upper-casing makes it \N, and unescaping
  // turns that into the line break again.
  EXPECT_EQ(DEH_UnescapeText(DEH_Upper(DEH_EscapeText("A\r\nB\r\n"))), "A\r\nB\r\n");
  // Blanks and punctuation drop out of the key, so differently written titles can match.
  EXPECT_EQ(DEH_TextKey("Are you sure?  (Y/N)"), "AREYOUSUREYN");
  EXPECT_EQ(DEH_TextKey("level one:"), DEH_TextKey("LEVEL - ONE"));
}

TEST(DehBaseTest, TextTable) {
  DEH_Init();
  EXPECT_EQ(numdehtexts, 203);
  EXPECT_STREQ(dehtexts[0].name, "HUSTR_E1M1");
  EXPECT_STREQ(dehtexts[35].name, "HUSTR_E4M9");
  EXPECT_STREQ(dehtexts[numdehtexts - 1].name, "SAVEGAMENAME");
  const int a = DEH_FindTextByName("hustr_chatmacr3"), b = DEH_FindTextByName("HUSTR_CHATMACR03");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(dehtexts[a].text, dehtexts[b].text);
  EXPECT_EQ(dehtexts[a].text, &chat_macros[3]);
  EXPECT_EQ(dehtexts[DEH_FindTextByName("DETAILHIGH")].text, &DETAILHI);
  EXPECT_EQ(dehtexts[DEH_FindTextByName("STARTUP04")].text, &startup_texts[4]);
  for (const char* n : {"STSTR_DQDON", "STSTR_DQDOFF", "STSTR_KFAADDED", "STSTR_FAADDED", "QUITMSG"})
    EXPECT_GE(DEH_FindTextByName(n), 0) << n;
  EXPECT_EQ(DEH_FindTextByName("NOSUCHTEXT"), -1);
}

TEST(DehBaseTest, TableGrowsBySixtyFour) {
  // A table of its own, so the program's table stays as it is.
  dehtext_t* saved = dehtexts;
  const int32_t n = numdehtexts, m = maxdehtexts;
  dehtexts = nullptr;
  numdehtexts = maxdehtexts = 0;
  std::string v;
  // Exactly one block of 64 entries; the next addition doubles the room and must keep the old
  // entries.
  for (int i = 0; i < 64; i++) DEH_AddText(&v, "T" + std::to_string(i));
  EXPECT_EQ(maxdehtexts, 64);
  DEH_AddText(&v, "A_NAME_LONGER_THAN_TWENTY_FOUR");
  EXPECT_EQ(maxdehtexts, 128);
  // A name is cut to its first 24 characters.
  EXPECT_STREQ(dehtexts[64].name, "A_NAME_LONGER_THAN_TWENT");
  EXPECT_STREQ(dehtexts[63].name, "T63");
  // This frees whatever dehtexts points to, so it must run before the saved pointer returns.
  DEH_FreeTexts();
  dehtexts = saved;
  numdehtexts = n;
  maxdehtexts = m;
}

}  // namespace
