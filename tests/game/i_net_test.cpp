// The network switches and the matching of datagrams to nodes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/m_argv.h"
#include "game/i_net.h"
#include "support/capture.h"

namespace {

// Checks how command-line words become network settings, and how a sender's address and port are
// turned into a node number. The fixture writes words into the global argument list, which
// I_ReadNetOptions reads without parameters, so each Args call must come before the read it feeds.
// Node 0 stands for this machine, so addresses given after -net fill the nodes from index 1. Fatal
// errors and printed text are captured and compared word for word.
constexpr uint32_t LOCAL = 0x7F000001;  // 127.0.0.1

class NetOptions : public ::testing::Test {
 protected:
  // The command line as M_InitArgv leaves it: upper-case words.
  void Args(const std::string& line) {
    // Splitting on white space means an empty line leaves just the program name, which the "" case
    // of the -dup table relies on.
    std::istringstream in(line);
    // Counting restarts at 0, so a test can call Args repeatedly without words of an earlier line
    // being seen.
    myargc = 0;
    myargv[myargc++] = "ZORV3D";
    for (std::string w; in >> w;) myargv[myargc++] = UpperCaseText(w);
  }
  void TearDown() override {
    // The argument list and netgame are globals that outlive the fixture; a count of 1 hides this
    // test's switches from the next one.
    myargc = 1;
    netgame = false;
  }
  PrintCapture out;
};

TEST_F(NetOptions, NodesAddressesAndPorts) {
  // Player 2 on the command line is consoleplayer 1, counted from 0. The leading dot marks a
  // numeric address, :5030 belongs to the node before it, and localhost has no port of its own, so
  // it gets DEFAULTNETPORT. Two nodes plus this machine make 3.
  Args("-net 2 .127.0.0.1 :5030 localhost");
  const netoptions_t o = I_ReadNetOptions();
  EXPECT_TRUE(o.netgame);
  EXPECT_EQ(o.consoleplayer, 1);
  EXPECT_EQ(o.numnodes, 3);
  EXPECT_EQ(o.nodes[1], (udpaddress_t{LOCAL, 5030}));
  EXPECT_EQ(o.nodes[2], (udpaddress_t{LOCAL, uint16_t(DEFAULTNETPORT)}));
  const std::string text = out.take();
  for (const char* line : {"console player number: 1\r\n", "Node number 1 address 127.0.0.1\r\n",
                           "Node number 1 port 5030\r\n", "Node number 2 hostname LOCALHOST\r\n",
                           "Total number of players : 3\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  // -port is this machine's port and the port of every node without its own.
  Args("-port 6000 -net 1 .10.0.0.2 .10.0.0.3 :7000");
  const netoptions_t p = I_ReadNetOptions();
  EXPECT_EQ(p.port, 6000);
  EXPECT_EQ(p.nodes[1], (udpaddress_t{0x0A000002, 6000}));
  EXPECT_EQ(p.nodes[2], (udpaddress_t{0x0A000003, 7000}));
  EXPECT_NE(out.take().find("Using Port 6000\r\n"), std::string::npos);

  // Node arguments end at the next switch.
  Args("-net 1 .10.0.0.2 -nomonsters .10.0.0.3");
  EXPECT_EQ(I_ReadNetOptions().numnodes, 2);

  // Without -net: one node, this machine player 1.
  Args("-nomonsters");
  const netoptions_t q = I_ReadNetOptions();
  EXPECT_FALSE(q.netgame);
  EXPECT_EQ(q.numnodes, 1);
  EXPECT_EQ(q.consoleplayer, 0);
}

TEST_F(NetOptions, UnusableSwitchesAreRefusedNamingTheArgument) {
  // Expected texts quote arguments in upper case because Args converts them. The player number is
  // read whole, so 12 is refused, and it must not exceed the node count: player 3 with one other
  // node fails.
  struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"-net", "I_InitNetwork(): -net needs the console player number (1 to 4)"},
      {"-net -nomonsters", "I_InitNetwork(): -net needs the console player number (1 to 4)"},
      {"-net 0 .10.0.0.2", "I_InitNetwork(): -net 0: the console player number must be 1 to 4"},
      {"-net 5 .10.0.0.2", "I_InitNetwork(): -net 5: the console player number must be 1 to 4"},
      {"-net 12 .10.0.0.2", "I_InitNetwork(): -net 12: the console player number must be 1 to 4"},
      {"-net 3 .10.0.0.2", "I_InitNetwork(): -net 3: there are only 2 nodes"},
      {"-net 1 .10.0.0.2 .10.0.0.3 .10.0.0.4 .10.0.0.5",
       "I_InitNetwork(): -net: more than 3 other nodes at .10.0.0.5"},
      {"-net 1 .10.0.300.1", "I_InitNetwork(): -net: .10.0.300.1 is not a numeric address"},
      {"-net 1 nosuchhost.invalid", "gethostbyname(): couldn't find NOSUCHHOST.INVALID"},
      {"-net 1 .10.0.0.2 :0", "I_InitNetwork(): -net: :0 is not a port number (1 to 65535)"},
      {"-net 1 .10.0.0.2 :65536", "I_InitNetwork(): -net: :65536 is not a port number (1 to 65535)"},
      {"-net 1 .10.0.0.2 :12X", "I_InitNetwork(): -net: :12X is not a port number (1 to 65535)"},
      {"-net 1 :5030", "I_InitNetwork(): -net: the port :5030 follows no node"},
      {"-port 0", "I_InitNetwork(): -port 0 is not a port number (1 to 65535)"},
      {"-port 99999 -net 1 .10.0.0.2", "I_InitNetwork(): -port 99999 is not a port number (1 to 65535)"},
  };
  for (const auto& c : cases) {
    Args(c.line);
    // The lambda captures nothing; the command line reaches it through the globals set by Args.
    EXPECT_EQ(FatalMessageOf([] { I_ReadNetOptions(); }), c.message) << c.line;
  }
  // The largest port is a port.
  Args("-port 65535");
  EXPECT_EQ(I_ReadNetOptions().port, 65535);
}

TEST_F(NetOptions, TicDupExtraTicsAndTheWatchingViews) {
  // A -dup value is judged by its first character and held to 1 through 9, so 25 gives 2 and 0
  // gives 1. The offsets are fractions of a 32-bit full turn: 0x40000000 is a quarter, 0x80000000
  // a half and 0xC0000000 three quarters.
  struct {
    const char* line;
    int32_t ticdup, extratics;
    uint32_t offset;
    bool drone;
  } cases[] = {
      {"", 1, 0, 0, false},
      {"-dup", 1, 0, 0, false},
      {"-dup 0", 1, 0, 0, false},
      {"-dup 3", 3, 0, 0, false},
      {"-dup 9", 9, 0, 0, false},
      {"-dup x", 9, 0, 0, false},  // a letter is above "9"
      {"-dup 25", 2, 0, 0, false}, // the first character counts
      {"-extratic", 1, 1, 0, false},
      {"-left", 1, 0, 0x40000000u, true},
      {"-right", 1, 0, 0xC0000000u, true},
      {"-back", 1, 0, 0x80000000u, true},
      {"-drone", 1, 0, 0, true},
      {"-back -right -left", 1, 0, 0x40000000u, true},  // -left is looked for first
  };
  for (const auto& c : cases) {
    Args(c.line);
    const netoptions_t o = I_ReadNetOptions();
    EXPECT_EQ(o.ticdup, c.ticdup) << c.line;
    EXPECT_EQ(o.extratics, c.extratics) << c.line;
    EXPECT_EQ(o.angleoffset, c.offset) << c.line;
    EXPECT_EQ(o.drone, c.drone) << c.line;
  }
}

TEST_F(NetOptions, WithoutNetTheRecordIsOneNodeAndThereIsNoTransport) {
  Args("-dup 2 -extratic");
  I_InitNetwork();
  const hektcom_t& h = netstate.hektcom;
  EXPECT_EQ(h.id, HEKTCOM_ID);
  EXPECT_EQ(h.numnodes, 1);
  EXPECT_EQ(h.numplayers, 1);
  EXPECT_EQ(h.consoleplayer, 0);
  EXPECT_EQ(h.ticdup, 2);
  EXPECT_EQ(h.extratics, 1);
  EXPECT_FALSE(netgame);
  EXPECT_EQ(netstate.slots.send, nullptr);
  // Without -net there is no send function, and command 3 must end in the fatal message.
  netstate.hektcom.command = 3;
  EXPECT_EQ(FatalMessageOf([] { I_NetCmd(); }), "I_NetCmd(): Bad net cmd: 3");
  I_ShutDownNetwork();
  // Shutting down clears the record's id, so the state set up here does not pass to later tests.
  EXPECT_EQ(netstate.hektcom.id, 0u);
}

TEST(NetSenders, ANodeIsKnownByItsAddressAndPortTogether) {
  // Entry 0 stays zeroed, and the count of 4 passed below includes it.
  udpaddress_t nodes[MAXNETNODES] = {};
  nodes[1] = {0x0A000002, 5029};  // a host of its own
  nodes[2] = {LOCAL, 5030};       // two copies on one machine
  nodes[3] = {LOCAL, 5031};
  struct {
    udpaddress_t from;
    int32_t node;
  } cases[] = {
      {{0x0A000002, 5029}, 1},
      {{0x0A000002, 40000}, -1},  // another program on a node's machine
      {{LOCAL, 5030}, 2},
      {{LOCAL, 5031}, 3},
      {{LOCAL, 5032}, -1},  // a shared host at a port of no node
      {{0x0A000009, 5029}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(I_NodeOfSender(nodes, 4, c.from), c.node) << c.from.host << ":" << c.from.port;
  // Nodes beyond the count are not matched.
  EXPECT_EQ(I_NodeOfSender(nodes, 2, udpaddress_t{LOCAL, 5030}), -1);
}

}  // namespace
