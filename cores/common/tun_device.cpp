/*
 * Claims a fresh TUN interface name and returns its non-blocking descriptor. A name check gives
 * the common refusal early, the TUNSETIFF call makes the device, and ownership is set last. Any
 * failure after the open closes the descriptor, and since the device is not made persistent, that
 * also removes it.
 */
#include "tun_device.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tun_device {

int create(const std::string& name, const std::optional<Owner>& owner, std::string& error,
           bool& inUse) {
    const std::string taken = "the device name " + name + " is in use";
    // This finds interfaces of any kind, not just TUN devices.
    inUse = if_nametoindex(name.c_str()) != 0;
    if (inUse) {
        error = taken;
        return -1;
    }
    const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open /dev/net/tun: ") + strerror(errno);
        return -1;
    }
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    // The zeroed ifr keeps the last byte as terminator, so a name holds at most 15 bytes.
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
        // Saved first, because close may overwrite errno.
        const int e = errno;
        close(fd);
        // Made by someone else between the check and here.
        inUse = e == EBUSY || e == EEXIST || e == EINVAL;
        error = inUse ? taken : "cannot create the device " + name + ": " + strerror(e);
        return -1;
    }
    if (owner && (ioctl(fd, TUNSETOWNER, (unsigned long)owner->uid) != 0 ||
                  ioctl(fd, TUNSETGROUP, (unsigned long)owner->gid) != 0)) {
        error = "cannot give the device " + name + " to its user: " + strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace tun_device
