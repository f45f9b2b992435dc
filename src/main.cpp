// Trovella: a desktop catalogue of a personal collection.
#include "commandline/CommandLine.h"

int main(int argc, char *argv[])
{
    return CommandLine::run(argc, argv);
}
