// The program: the Linux host and driver under the door.
#include "door/flow.h"
#include "door/options.h"
#include "fossil/driver_posix.h"
#include "host/host_posix.h"

int main(int argc, char** argv) {
    // Before the first byte the host must know whether standard input and output are the
    // caller's (no local console then), so the port the door will use is worked out here
    // from the same options the door reads.
    DoorState options{};
    read_options(options, argc, argv);
    int index = options.com_port != 0 ? static_cast<uint16_t>(options.com_port - 1) : 0;
    host_posix_start(options.remote != 0 && fossil_driver_caller_on_stdio(index));
    door_main(argc, argv);
}
