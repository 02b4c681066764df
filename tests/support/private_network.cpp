/*
 * Moves the test process into a network namespace of its own and brings up that namespace's
 * loopback, and wraps this as a googletest environment that runs once before the first test. The
 * loopback's flags are read first and written back with up and running added, so its other flags
 * stay as they were.
 */
#include "tests/support/private_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

namespace testsupport {

bool EnterPrivateNetwork(std::string& why)
{
    if (unshare(CLONE_NEWNET) != 0) {
        why = std::string("cannot have a network of its own: ") + std::strerror(errno);
        return false;
    }
    // A new network's loopback starts down
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    // The request is zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays
    // terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // errno belongs to whichever call failed: the socket or either ioctl.
    if (!up) why = std::string("cannot bring up the loopback: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return up;
}

namespace {

class PrivateNetwork : public testing::Environment {
public:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            std::fprintf(stderr, "Sharing the machine's network (%s): a score server on this machine's game port "
                                 "would take part in the test\n", why.c_str());
    }
};

} // namespace

testing::Environment* PrivateNetworkEnvironment() { return new PrivateNetwork; }

} // namespace testsupport
