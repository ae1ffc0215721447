// The text being read, for warnings: while a TTextSource lives, the first
// warning given is preceded by one line naming the text ("In lump DEHACKED of
// MOD.WAD:"), so that with several add-ons the user can tell which one is at
// fault. Sources nest; the innermost names the warnings given while it lives,
// each source once.
#pragma once

#include <string>

class TTextSource {
 public:
  // name: what the text is, for example "lump DEHACKED of MOD.WAD" or
  // "entry DECORATE.TXT of MOD.PK3"; an empty name names nothing.
  explicit TTextSource(std::string name);
  ~TTextSource();
  TTextSource(const TTextSource&) = delete;
  TTextSource& operator=(const TTextSource&) = delete;

 private:
  std::string FName;
  bool FNamed = false;
  TTextSource* FOuter;
  friend void I_NameTextSource();
};

// Called before a warning is printed: the line naming the innermost source,
// when it has not been printed yet.
void I_NameTextSource();
