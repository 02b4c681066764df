// A network of the test process's own, with only a loopback. The game talks
// to its score server on a fixed port of localhost (80 in the default build):
// in a network of its own, a test's server cannot answer another test's game,
// nor a server a player or developer runs on this machine answer the test's.
#pragma once
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// Moves this process (and what it starts from now on) into a new network
// with its loopback up. Needs root; false with the reason otherwise, and the
// process stays on the machine's network.
bool EnterPrivateNetwork(std::string& why);

// A test environment that does it before the first test, saying on stderr
// when it could not; for testing::AddGlobalTestEnvironment
testing::Environment* PrivateNetworkEnvironment();

} // namespace testsupport
