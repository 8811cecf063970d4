// The server program's entry.
#include "cube.h"
#include "registrations.h"

int main(int argc, char **argv)
{
    registrations::report();
    logger::log(logger::INIT, "server: nothing to run yet\n");
    return 0;
}
