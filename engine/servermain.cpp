// The server program's entry.
#include "cube.h"

int main(int argc, char **argv)
{
    logger::log(logger::INIT, "server: nothing to run yet\n");
    return 0;
}
