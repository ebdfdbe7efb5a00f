// Entry point of the program (see Launch.cpp for the start itself).
#include "Launch.h"

int main(int argc, char **argv)
{
    vesk::protectProcess();
    return vesk::runApplication(argc, argv);
}
