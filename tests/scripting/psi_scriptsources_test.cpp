/*
 * Loads a package with one binary script in it, queues two source and two compiled scripts, and
 * checks the printed lines and the queue. The entries are checked by position, so the queue has to
 * be emptied first and has to keep the order of the calls.
 */
#include <gtest/gtest.h>

#include "resources/w_pak.h"
#include "actordef/psi_scriptsources.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

TEST(ScriptSourcesTest, SourcesAndCompiledScriptsAreKeptInOrder) {
  PrintCapture capture;
  testsupport::TempDir dir;
  // The explicit length keeps the zero byte in the middle, which would otherwise end the C string
  // after one byte.
  testsupport::ZipBuilder().stored("scripts/door.phout", std::string("\x01\x00\x02", 3)).save(dir, "p/s.pk3");
  PAK_InitFileSystem();
  ASSERT_TRUE(PAK_AddFile(dir.file("p")));
  PS_ClearPendingScripts();
  PS_AddSourceScript("DOG", "begin end.", true);
  PS_AddSourceScript("EMPTY", "", false);
  PS_AddCompiledScript("DOOR", "door.phout");
  PS_AddCompiledScript("GONE", "missing.phout");
  const std::string out = capture.take();
  EXPECT_NE(out.find("PS_AddSourceScript(): Adding script \"DOG\"\r\n"), std::string::npos);
  EXPECT_NE(out.find("PS_AddCompiledScript(): Adding script \"DOOR\" (file \"door.phout\")\r\n"), std::string::npos);
  // A script that no package holds prints no adding line, yet it still takes its place in the
  // queue with empty text, as p[3] shows.
  EXPECT_EQ(out.find("GONE"), std::string::npos);
  const auto& p = PS_PendingScripts();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].text, "begin end.");
  EXPECT_TRUE(p[0].global);
  EXPECT_EQ(p[1].text, "");
  EXPECT_EQ(p[2].text, std::string("\x01\x00\x02", 3));
  EXPECT_TRUE(p[2].compiled);
  EXPECT_EQ(p[3].id, "GONE");
  EXPECT_EQ(p[3].text, "");
  PS_ClearPendingScripts();
  PAK_ShutDown();
}

}  // namespace
