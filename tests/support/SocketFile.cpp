/*
 * Binds a new stream socket to a path, closing it again when the bind fails.
 */
#include "support/SocketFile.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int BindSocketAt(const std::string& path) {
    sockaddr_un address{};
    // A path that exactly fills sun_path is refused too, leaving room for the terminating zero.
    if (path.size() >= sizeof address.sun_path) return -1;
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    if (sock < 0) return -1;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}
