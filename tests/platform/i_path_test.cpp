#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/i_path.h"
#include "support/tempdir.h"

using testsupport::TempDir;

TEST(PathResolver, WindowsNamesFindFilesInAnyCase) {
  TempDir d;
  d.write("Data/Logs/Zorv3D.log", "x");
  d.write("zorv.zvd", "y");
  struct { const char* name; const char* real; } cases[] = {
      {"\\DATA\\LOGS\\zorv3d.LOG", "/Data/Logs/Zorv3D.log"},
      {"/data/logs/Zorv3D.log", "/Data/Logs/Zorv3D.log"},
      {"\\ZORV.ZVD", "/zorv.zvd"},
      {"\\Zorv.Zvd", "/zorv.zvd"},
      {"\\\\data\\\\\\logs", "/Data/Logs"},
  };
  for (auto& c : cases) {
    std::string out;
    EXPECT_TRUE(I_ResolveExisting(d.path() + c.name, out)) << c.name;
    EXPECT_EQ(out, d.path() + c.real) << c.name;
  }
}

TEST(PathResolver, MissingTailKeepsItsSpellingForCreation) {
  TempDir d;
  d.mkdir("Data");
  std::string out;
  EXPECT_FALSE(I_ResolveExisting(d.path() + "\\DATA\\SAVES\\Game1.sav", out));
  EXPECT_EQ(out, d.path() + "/Data/SAVES/Game1.sav");
}

TEST(PathResolver, ExactSpellingWinsAndNewEntriesAreSeen) {
  TempDir d;
  d.write("a.txt", "1");
  std::string out;
  EXPECT_FALSE(I_ResolveExisting(d.path() + "/B.TXT", out));
  d.write("b.txt", "2");  // written behind the cache's back
  I_InvalidatePathCache(d.path() + "/b.txt");
  EXPECT_TRUE(I_ResolveExisting(d.path() + "/B.TXT", out));
  EXPECT_EQ(out, d.path() + "/b.txt");
  d.write("A.txt", "3");
  EXPECT_TRUE(I_ResolveExisting(d.path() + "/A.txt", out));
  EXPECT_EQ(out, d.path() + "/A.txt");
  EXPECT_TRUE(I_ResolveExisting(d.path() + "/a.txt", out));
  EXPECT_EQ(out, d.path() + "/a.txt");
}

TEST(PathResolver, EntryMadeInTheSameClockTickAsTheListingIsFound) {
  // Folder times move in coarse steps on some systems: a file made straight
  // after a listing can leave the folder's time as it was. Recreate that by
  // putting the time back, and the file must still be found.
  TempDir d;
  d.write("a.txt", "1");
  struct stat before;
  ASSERT_EQ(stat(d.path().c_str(), &before), 0);
  std::string out;
  EXPECT_FALSE(I_ResolveExisting(d.path() + "/NEW.CON", out));  // lists the folder
  d.write("new.con", "2");
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, d.path().c_str(), times, 0), 0);
  EXPECT_TRUE(I_ResolveExisting(d.path() + "/NEW.CON", out));
  EXPECT_EQ(out, d.path() + "/new.con");
}
