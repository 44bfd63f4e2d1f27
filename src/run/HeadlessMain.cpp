// The program built without widgets: the map command and unattended runs.
#include "EarlyMain.h"

int main(int argc, char** argv) {
    // With no window in this build, a request for it is answered by
    // RunWithoutWindow with the reason and status 2.
    return tessaly::RunWithoutWindow(argc, argv, false).value_or(2);
}
