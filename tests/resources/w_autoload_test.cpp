/*
 * Pins how W_AutoLoadTokens splits an autoload text: blanks, line ends, commas, braces and
 * parentheses separate names, quotes keep blanks inside a name even when left unclosed, and a
 * double slash drops the line's rest.
 */
#include "resources/w_autoload.h"

#include <gtest/gtest.h>

namespace {

TEST(AutoLoad, TokensOfAnAutoloadText) {
  EXPECT_EQ(W_AutoLoadTokens("a.pk3 b.pk3\r\n\tc.zip"), (std::vector<std::string>{"a.pk3", "b.pk3", "c.zip"}));
  EXPECT_EQ(W_AutoLoadTokens("\"my packs/x y.pk3\" z.pk3"), (std::vector<std::string>{"my packs/x y.pk3", "z.pk3"}));
  EXPECT_EQ(W_AutoLoadTokens("one // two three\r\nfour"), (std::vector<std::string>{"one", "four"}));
  EXPECT_EQ(W_AutoLoadTokens("{a,b}(c)"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(W_AutoLoadTokens("\"unclosed name"), (std::vector<std::string>{"unclosed name"}));
  EXPECT_TRUE(W_AutoLoadTokens("  \r\n // only a comment").empty());
}

}  // namespace
