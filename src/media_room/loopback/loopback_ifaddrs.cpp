// Loaded into the embedded media server only: it hides the loopback flag of every interface
// from getifaddrs(), so that the server and its ICE library offer 127.0.0.1 as a host
// candidate and media never needs another address on this machine.
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>

extern "C" int getifaddrs(struct ifaddrs** list) {
    using Real = int (*)(struct ifaddrs**);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getifaddrs"));
    if (!real) return -1;
    const int result = real(list);
    if (result == 0) {
        for (struct ifaddrs* it = *list; it; it = it->ifa_next)
            it->ifa_flags &= ~unsigned(IFF_LOOPBACK);
    }
    return result;
}
