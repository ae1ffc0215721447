/*
 * Tests how engine events reach the procedures of a map script. LinkMap compiles a script and
 * links it, after which each PS_Event call runs the procedure of the matching name, if the script
 * declares one, and its printed output is compared. Covered are the parameters and the compiler's
 * check of them, errors at run time, and the current actor during an event.
 */
#include <gtest/gtest.h>

#include "ps_testing.h"

namespace {

using pstest::ScriptingTest;
using EventsTest = ScriptingTest;

// Loads a map script from the table into the map executor.
void LinkMap(TPSExecManager& m, const std::string& source) {
  // The script has to be in the table before the link, which finds it by name.
  m.Add(m.AddNormalSourceFile("MAPX", source));
  PS_LinkScriptEvents("MAPX");
}

TEST_F(EventsTest, OnlyTheDeclaredEventsRunWithTheirParameters) {
  LinkMap(M(),
          "procedure OnTick(time: integer); begin WritelnFmt('tick %d', [time]); end;\r\n"
          "procedure OnCrossLine(actor: LongWord; line, side: integer);\r\n"
          "begin WritelnFmt('cross %u %d %d', [actor, line, side]); end;\r\n");
  capture.take();
  mobj_t a;
  a.key = 5;
  PS_EventMapStart();
  PS_EventPlayerEnter(0);
  PS_EventTick(0);
  PS_EventTimerEverySecond(0);
  PS_EventCrossLine(&a, 12, 1);
  PS_EventUseLine(&a, 12, 1);
  // The actor arrives as its key, 5. The events without a procedure print nothing and cause no
  // error.
  EXPECT_EQ(capture.take(), "tick 0\r\ncross 5 12 1\r\n");
  EXPECT_TRUE(M().Events().Linked(se_tick));
  EXPECT_FALSE(M().Events().Linked(se_mapstart));
  // after a new map, before the level links again, nothing runs
  PS_NewMap();
  PS_EventTick(1);
  EXPECT_EQ(capture.take(), "");
}

TEST_F(EventsTest, AnEventWithOtherParametersDoesNotCompile) {
  struct case_t {
    const char* source;
    bool ok;
  };
  // Event names match in any letter case, and the count, types and passing of the parameters must
  // fit, as must being a procedure. LongWord and integer are not interchangeable here. A name that
  // is no event may have any parameters.
  const case_t cases[] = {
      {"procedure OnTick(t: Single); begin end;", false},
      {"procedure ONTICK(const t: integer); begin end;", true},  // const is by value
      {"procedure OnTick(var t: integer); begin end;", false},
      {"procedure OnTick(t, u: integer); begin end;", false},
      {"function OnMapStart: integer; begin end;", false},
      {"procedure OnActorDied(a: integer; k: LongWord); begin end;", false},
      {"procedure onactordied(a, k: LongWord); begin end;", true},
      {"procedure OnSomethingElse(t: Single); begin end;", true},
  };
  for (const case_t& c : cases) {
    std::string compiled;
    EXPECT_EQ(M().Compiler().CompileScript(c.source, compiled), c.ok) << c.source;
    if (c.ok) continue;
    ASSERT_GE(M().Compiler().MsgCount(), 1);
    EXPECT_EQ(M().Compiler().Msg(0).ShortText(), "Event parameters do not match template") << c.source;
  }
}

TEST_F(EventsTest, ARunTimeErrorWarnsOnceAndTheNextEventRuns) {
  LinkMap(M(),
          "var z: integer;\r\n"
          "procedure OnUseLine(actor: LongWord; line, side: integer); begin z := line div z; end;\r\n"
          "procedure OnTick(t: integer); begin Writeln('tick'); end;\r\n");
  capture.take();
  PS_EventUseLine(nullptr, 3, 0);
  // z starts at 0, so "3 div z" fails. The exact text shows a single warning.
  EXPECT_EQ(capture.take(),
            "I_Warning: TScriptEvents.RunProc():Exception in script: 'Division by zero' in procedure 'OnUseLine'\r\n");
  PS_EventTick(1);
  EXPECT_EQ(capture.take(), "tick\r\n");
}

TEST_F(EventsTest, TheCurrentActorDuringEvents) {
  // Must come before LinkMap, as the script calls CurrentKey and would not compile without it.
  pstest::AddProbeRoutines();
  LinkMap(M(),
          "procedure OnActorDied(actor, killer: LongWord);\r\n"
          "begin WritelnFmt('died %u by %u as %u', [actor, killer, CurrentKey]); end;\r\n"
          "procedure OnTick(t: integer); begin WritelnFmt('tick as %u', [CurrentKey]); end;\r\n");
  mobj_t victim, other;
  victim.key = 9;
  other.key = 4;
  capture.take();
  PS_EventActorDied(&victim, nullptr);
  // No killer is passed as 2147483647. The victim is the current actor while its event runs.
  EXPECT_EQ(capture.take(), "died 9 by 2147483647 as 9\r\n");
  EXPECT_EQ(ps_currentactor, nullptr);
  ps_currentactor = &other;
  PS_EventTick(3);
  PS_EventActorDied(&victim, &other);
  EXPECT_EQ(capture.take(), "tick as 4\r\ndied 9 by 4 as 9\r\n");
  // OnTick kept the current actor it found, and OnActorDied put the earlier one back after using
  // its own.
  EXPECT_EQ(ps_currentactor, &other);
  // other is a local variable, so the global pointer must not outlive the test.
  ps_currentactor = nullptr;
}

}  // namespace
